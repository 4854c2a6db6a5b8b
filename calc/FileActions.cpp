#include "FileActions.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

#include "ExportFile.h"
#include "ImportFile.h"
#include "kv_calc_ManageVarsForm.h"

TFileActions::TFileActions(QWidget* window, const TMainFormOptions& options, TCalculator& calc,
                           const TMainFormDialogs& dialogs, QLineEdit* expression, QListView* list,
                           std::function<void(const std::string&)> announceEntry,
                           std::function<void(const QString&)> showWarning)
    : QObject(window),
      window_(window),
      options_(options),
      calc_(calc),
      dialogs_(dialogs),
      ebExpression(expression),
      lbList(list),
      AnnounceEntry(std::move(announceEntry)),
      ShowWarning(std::move(showWarning)) {}

// clang-format off
std::vector<TActionRow> TFileActions::ActionRows() {
  return {
      {"aExport", "Exportieren...", "File", {QKeySequence("Ctrl+S")}, 0, [this] { aExportExecute(); }},
      {"aImport", "Importieren...", "File", {QKeySequence("Ctrl+O")}, -1, [this] { aImportExecute(); }},
  };
}
// clang-format on

void TFileActions::aExportExecute() {
  TExportChoice choice;
  if (options_.AskExportFile) {
    choice = options_.AskExportFile(window_, lastExportName_);
  } else {
    QFileDialog dialog(window_);
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    // The dialog's own entry (every file) stays first and chosen: it writes
    // the text file, so the dialog looks and works as without the two added
    // types. No default suffix for any type; the name is written as given.
    const QString text = dialog.nameFilters().value(0, QString::fromUtf8(ExportFilterText));
    dialog.setNameFilters(
        {text, QString::fromUtf8(ExportFilterCsv), QString::fromUtf8(ExportFilterHtml)});
    dialog.selectNameFilter(text);
    if (!lastExportName_.isEmpty()) dialog.selectFile(lastExportName_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      choice = {dialog.selectedFiles().first(), dialog.selectedNameFilter()};
  }
  if (choice.Name.isEmpty()) return;
  lastExportName_ = choice.Name;
  ExportToFile(ExportFormatFromFilter(choice.Filter.toStdString()), choice.Name.toStdString(),
               calc_.History.Entries(), calc_.Vars, calc_.Regional.DecimalSeparator);
}

void TFileActions::aImportExecute() {
  QString name;
  if (options_.AskImportFile) {
    name = options_.AskImportFile(window_, lastImportName_);
  } else {
    QFileDialog dialog(window_);
    dialog.setObjectName("OpenDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilter(QString::fromUtf8(ImportFilter));
    if (!lastImportName_.isEmpty()) dialog.selectFile(lastImportName_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      name = dialog.selectedFiles().first();
  }
  if (name.isEmpty()) return;
  lastImportName_ = name;
  // Read and checked in full before anything changes; a refused file goes
  // to the error box through RunGuarded.
  const TImportSource source = ReadImportFile(name.toStdString());
  TImportMode mode = TImportMode::Add;
  if (source.IsExportFile) {
    std::optional<TImportMode> answer;
    if (options_.AskImportMode) {
      answer = options_.AskImportMode(window_);
    } else {
      // The question's text names the answers, so they are German whatever
      // language Qt's own buttons have.
      QMessageBox box(QMessageBox::Question, "Importieren", QString::fromUtf8(ImportQuestion),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window_);
      box.button(QMessageBox::Yes)->setText("&Ja");
      box.button(QMessageBox::No)->setText("&Nein");
      box.button(QMessageBox::Cancel)->setText("Abbrechen");
      box.setDefaultButton(QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      const int pressed = box.exec();
      if (pressed == QMessageBox::Yes)
        answer = TImportMode::Replace;
      else if (pressed == QMessageBox::No)
        answer = TImportMode::Add;
    }
    if (!answer) return;
    mode = *answer;
  }
  const TImportResult result = ApplyImport(source, calc_, mode);
  // The list follows the history by itself; the variables dialog does not.
  if (dialogs_.ManageVars && dialogs_.ManageVars->isVisible()) {
    dialogs_.ManageVars->SetCalculator(&calc_);
    dialogs_.ManageVars->FillVarList();
  }
  // The newest imported entry is the chosen one, as after a calculation;
  // the edit line is ready for the next.
  if (result.EntriesAdded > 0) {
    lbList->selectionModel()->clear();
    AnnounceEntry(calc_.History[0]);
  }
  ebExpression->setFocus();
  ebExpression->selectAll();
  if (const std::string report = ImportReport(result); !report.empty())
    ShowWarning(QString::fromStdString(report));
}
