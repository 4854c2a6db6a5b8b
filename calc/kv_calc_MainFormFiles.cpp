// The main window and files: the export and the import through the dialog
// hooks (FileDialogs), the import's questions and progress in ImportRunner.
#include <QLineEdit>
#include <QListView>

#include "ExportFile.h"
#include "ImportFile.h"
#include "ImportRunner.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"

void TMainForm::aExportExecute() {
  const TExportChoice choice = options_.AskExportFile(this, lastExportName_);
  if (choice.Name.isEmpty()) return;
  lastExportName_ = choice.Name;
  ExportToFile(ExportFormatFromFilter(choice.Filter.toStdString()), choice.Name.toStdString(),
               calc_.History.Entries(), calc_.Vars, calc_.Regional.DecimalSeparator);
}

void TMainForm::aImportExecute() {
  const QString name = options_.AskImportFile(this, lastImportName_);
  if (name.isEmpty()) return;
  lastImportName_ = name;
  // Read and checked in full before anything changes; a refused file goes
  // to the error box through RunGuarded.
  const TImportSource source = ReadImportFile(name.toStdString());
  const std::optional<TImportResult> result = RunImport(
      this, calc_, source,
      {options_.AskImportMode, options_.AskImportQuestion, options_.ImportProgressDelayMs});
  // Declined, cancelled, or the session ended meanwhile: no boxes then.
  if (!result || (shown_ && !isVisible())) return;
  // The list follows the history by itself; the variables dialog does not.
  if (manageVarsForm_ && manageVarsForm_->isVisible()) {
    manageVarsForm_->SetCalculator(&calc_);
    manageVarsForm_->FillVarList();
  }
  // The newest imported entry is the chosen one, as after a calculation;
  // the edit line is ready for the next.
  if (result->EntriesAdded > 0) {
    lbList->selectionModel()->clear();
    AnnounceEntry(calc_.History[0]);
  }
  ebExpression->setFocus();
  ebExpression->selectAll();
  ShowImportDone(this, calc_.MessageTable, result->EntriesAdded);
  if (const std::string report = ImportReport(*result); !report.empty())
    ShowWarning(QString::fromStdString(report));
}
