// Files: the export and the import through the dialog hooks or FileDialogs,
// the import's questions and progress in ImportRunner.
#include "FileActions.h"

#include <QLineEdit>
#include <QListView>
#include <QMainWindow>

#include "ExportFile.h"
#include "FileDialogs.h"
#include "ImportFile.h"
#include "ImportRunner.h"
#include "kv_calc_ManageVarsForm.h"

TFileActions::TFileActions(QMainWindow* window, const TMainFormOptions& options, TCalculator& calc,
                           TMainFormDialogs& dialogs, QLineEdit* expression, QListView* list,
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
  const TExportChoice choice =
      options_.AskExportFile ? options_.AskExportFile(window_, lastExportName_)
                             : AskExportFileDialog(window_, lastExportName_, calc_.MessageTable);
  if (choice.Name.isEmpty()) return;
  lastExportName_ = choice.Name;
  ExportToFile(ExportFormatFromFilter(choice.Filter.toStdString()), choice.Name.toStdString(),
               calc_.History.Entries(), calc_.Vars, calc_.Regional.DecimalSeparator);
}

void TFileActions::aImportExecute() {
  const QString name = options_.AskImportFile
                           ? options_.AskImportFile(window_, lastImportName_)
                           : AskImportFileDialog(window_, lastImportName_, calc_.MessageTable);
  if (name.isEmpty()) return;
  lastImportName_ = name;
  // Read and checked in full before anything changes; a refused file goes
  // to the error box through RunGuarded.
  const TImportSource source = ReadImportFile(name.toStdString(), calc_.MessageTable);
  const bool wasVisible = window_->isVisible();
  TImportQuestions questions{options_.AskImportMode, options_.AskImportQuestion,
                             options_.ImportProgressDelayMs};
  if (!questions.AskMode)
    questions.AskMode = [this](QWidget* parent) {
      return AskImportModeBox(parent, calc_.MessageTable);
    };
  if (!questions.Ask)
    questions.Ask = [this](QWidget* parent, const QString& question) {
      return AskImportQuestionBox(parent, question, calc_.MessageTable);
    };
  const std::optional<TImportResult> result = RunImport(window_, calc_, source, questions);
  // Declined, cancelled, or the session ended meanwhile: no boxes then.
  if (!result || (wasVisible && !window_->isVisible())) return;
  // The list follows the history by itself; the variables dialog does not.
  if (TManageVarsForm* vars = dialogs_.BuiltManageVars(); vars && vars->isVisible()) {
    vars->SetCalculator(&calc_);
    vars->FillVarList();
  }
  // The newest imported entry is the chosen one, as after a calculation;
  // the edit line is ready for the next.
  if (result->EntriesAdded > 0) {
    lbList->selectionModel()->clear();
    AnnounceEntry(calc_.History[0]);
  }
  ebExpression->setFocus();
  ebExpression->selectAll();
  ShowImportDone(window_, calc_.MessageTable, result->EntriesAdded);
  if (const std::string report = ImportReport(*result, calc_.MessageTable); !report.empty())
    ShowWarning(QString::fromStdString(report));
}
