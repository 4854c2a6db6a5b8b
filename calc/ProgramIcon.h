// The program's icon, the abacus, in every size the resources hold: set on
// the application, so that every window of it carries it.
#pragma once

#include <QIcon>

QIcon ProgramIcon();

// Creates the main window's native window carrying the application's icon,
// sent to the display once. Creating a window, Qt sends the application's
// icon and then the window's own, the same: a sixth of a megabyte twice,
// a good part of the start. Before the window is shown.
class QWidget;
void CreateWithProgramIcon(QWidget& window);
