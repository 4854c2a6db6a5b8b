// The window's import of a file already read: the questions it asks before
// anything changes, then the lines in steps under a progress dialog, so that
// the window repaints, Abbrechen works and the end of the session is heard.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "ImportFile.h"

class QMainWindow;
class QWidget;
class TCalculator;

struct TImportQuestions {
  // How an export file is imported; nothing when cancelled.
  std::function<std::optional<TImportMode>(QWidget* parent)> AskMode;
  // A question whose careful answer is No; true for Ja.
  std::function<bool(QWidget* parent, const QString& question)> Ask;
  // How long the import runs before its progress shows.
  int ProgressDelayMs = 500;
};

// The default dialogs of the two questions: the replace-or-add box, and a
// box with Ja and Nein where Nein is chosen and Esc answers it.
// Their texts come from messages.
std::optional<TImportMode> AskImportModeBox(QWidget* parent, const TMessageTable& messages);
bool AskImportQuestionBox(QWidget* parent, const QString& question, const TMessageTable& messages);

// Imports source into calc. First asks how (an export file); before a text
// file that gives errors in more than half of its first lines; before
// commands that write files or remove variables (No: those lines are skipped
// and listed); before more than MaxImportEntries entries (No: the first
// ones only). Nothing, and calc as before, when a question was cancelled or
// the progress dialog's Abbrechen pressed. When the window is closed meanwhile
// (the session ends), the import stops where it is: calc then holds the lines
// done so far, the state the session-end save wrote.
std::optional<TImportResult> RunImport(QWidget* window, TCalculator& calc,
                                       const TImportSource& source,
                                       const TImportQuestions& questions);

// "Einträge importiert: N" in the window's status line for a few seconds; the
// line is hidden again afterwards, so the window looks as before.
void ShowImportDone(QMainWindow* window, const TMessageTable& messages, size_t entries);
