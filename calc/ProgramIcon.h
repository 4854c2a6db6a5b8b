// The program's icon, the abacus, in every size the resources hold: set on
// the application, so that every window of it carries it.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
