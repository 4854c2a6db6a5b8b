#include "FileDialogs.h"

#include <QFileDialog>

#include "ExportFile.h"
#include "ImportRunner.h"

namespace {

TExportChoice AskExportFileDialog(QWidget* parent, const QString& lastName) {
  QFileDialog dialog(parent);
  dialog.setObjectName("SaveDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setSizeGripEnabled(true);
  // The dialog's own entry (every file) stays first and chosen: it writes
  // the text file, so the dialog looks and works as without the added types.
  // No default suffix for any type; the name is written as given.
  QStringList filters;
  for (const TExportFormatRow& row : ExportFormats)
    filters << QString::fromUtf8(row.Filter.data(), qsizetype(row.Filter.size()));
  filters[0] = dialog.nameFilters().value(0, filters[0]);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[0]);
  if (!lastName.isEmpty()) dialog.selectFile(lastName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().first(), dialog.selectedNameFilter()};
}

QString AskImportFileDialog(QWidget* parent, const QString& lastName) {
  QFileDialog dialog(parent);
  dialog.setObjectName("OpenDialog");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilter(QString::fromUtf8(ImportFilter));
  if (!lastName.isEmpty()) dialog.selectFile(lastName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

TMainFormOptions WithFileDialogs(TMainFormOptions options) {
  if (!options.AskExportFile) options.AskExportFile = AskExportFileDialog;
  if (!options.AskImportFile) options.AskImportFile = AskImportFileDialog;
  if (!options.AskImportMode) options.AskImportMode = AskImportModeBox;
  if (!options.AskImportQuestion) options.AskImportQuestion = AskImportQuestionBox;
  return options;
}
