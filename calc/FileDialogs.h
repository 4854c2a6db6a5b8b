// The dialogs of the export and the import, used where the window's hooks
// (MainFormOptions) are left empty, as they are outside tests. Their texts
// come from the message table, so that a language package reaches them.
#pragma once

#include <QString>

#include "MainFormOptions.h"

// The save dialog of the export: the text file first and chosen, then CSV
// and HTML, which add their suffix to a name without one. Filter is the
// chosen type's row of ExportFormats, whatever language the dialog shows.
TExportChoice AskExportFileDialog(QWidget* parent, const QString& lastName,
                                  const TMessageTable& messages);

// The open dialog of the import; empty when cancelled.
QString AskImportFileDialog(QWidget* parent, const QString& lastName,
                            const TMessageTable& messages);
