// The dialogs of the export and the import, as the window's hooks: filled in
// here where the caller (a test) left them empty, so that the handlers call
// them without asking whether they are there.
#pragma once

#include "MainFormOptions.h"

TMainFormOptions WithFileDialogs(TMainFormOptions options);
