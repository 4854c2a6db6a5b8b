#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ExportFile.h"
#include "WindowTexts.h"

namespace {

// The message keys of the export types, in the order of ExportFormats.
constexpr const char* kExportTypeKeys[] = {"ExportTypeText", "ExportTypeCsv", "ExportTypeHtml"};
static_assert(std::size(kExportTypeKeys) == std::size(ExportFormats));

// The suffix a type adds to a name without one; the text file none, as
// $export writes the name as given.
QString TypeSuffix(TExportFormat format) {
  switch (format) {
    case TExportFormat::Csv:
      return "csv";
    case TExportFormat::Html:
      return "html";
    default:
      return {};
  }
}

}  // namespace

TExportChoice AskExportFileDialog(QWidget* parent, const QString& lastName,
                                  const TMessageTable& messages) {
  QFileDialog dialog(parent);
  dialog.setObjectName("SaveDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setSizeGripEnabled(true);
  QStringList filters;
  for (const char* key : kExportTypeKeys)
    filters << QString::fromStdString(WindowText(messages, key));
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[0]);
  // The dialog adds the suffix itself while the user picks a type, so that
  // it asks before replacing the file of that name.
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
        const qsizetype i = filters.indexOf(filter);
        dialog.setDefaultSuffix(i < 0 ? QString() : TypeSuffix(ExportFormats[i].Format));
      });
  if (!lastName.isEmpty()) dialog.selectFile(lastName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const qsizetype chosen = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
  const TExportFormatRow& row = ExportFormats[chosen];
  QString name = dialog.selectedFiles().first();
  // A type chosen without the dialog's signal (a native dialog) still adds it.
  if (const QString suffix = TypeSuffix(row.Format);
      !suffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
    name += "." + suffix;
  return {name, QString::fromUtf8(row.Filter.data(), qsizetype(row.Filter.size()))};
}

QString AskImportFileDialog(QWidget* parent, const QString& lastName,
                            const TMessageTable& messages) {
  QFileDialog dialog(parent);
  dialog.setObjectName("OpenDialog");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilter(QString::fromStdString(WindowText(messages, "ImportType")));
  if (!lastName.isEmpty()) dialog.selectFile(lastName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}
