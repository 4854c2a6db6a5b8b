// Texts that are no component's caption (placeholders, accessible names)
// follow a language package through the message table: the package's load
// tells each window it translated with a LanguageChange event.
#pragma once

#include <functional>

class QWidget;

// Runs apply now and again whenever window (the top-level window of the
// widget given) hears that its language changed.
void FollowLanguage(QWidget* widget, std::function<void()> apply);

// Tells window and nothing else that its language changed.
void AnnounceLanguageChange(QWidget* window);
