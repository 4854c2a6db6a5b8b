// The main window and the language packages: the stored one at the first
// showing, and the selection dialog.
#include <QFileInfo>
#include <QLineEdit>

#include "kv_SelLngForm.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_lng_utilities.h"

// The first showing: the stored language package without its splash, or the
// language selection when no choice was ever stored; then the edit line.
void TMainForm::FormShow() {
  FLngForms = {this};
  if (dialogs_.ManageVars) FLngForms.append(dialogs_.ManageVars);
  FLngForms.append(plotForm_);
  FLngExclude.clear();
  if (settingsUnreadable_) {
    // Said at start already; asking for a language would store the answer
    // over the file.
  } else if (const std::optional<std::string> stored = ReadLangPack(settingsFile_)) {
    if (QFileInfo(QString::fromStdString(*stored)).isFile()) {
      // The hints keep the captions of window creation.
      calc_.MessageTable.ReplaceTexts(
          LoadLngPack(*stored, FLngForms, FLngExclude, LngPackInfo, false, options_.LngLoad));
      LngLoaded = true;
    }
  } else {
    RunGuarded([this] { aLoadLngDLLExecute(); });
  }
  ebExpression->setFocus();
  // The restored expression is selected whole, as after a calculation: the
  // first key typed replaces it and Enter repeats it.
  ebExpression->selectAll();
}

void TMainForm::aLoadLngDLLExecute() {
  if (!dialogs_.SelLng) return;
  std::string fileName = ReadLangPack(settingsFile_).value_or(std::string());
  if (!dialogs_.SelLng->Execute(fileName)) return;  // cancelled: nothing stored
  if (QFileInfo(QString::fromStdString(fileName)).isFile()) {
    // The loader reports its own failures; the choice is kept either way.
    calc_.MessageTable.ReplaceTexts(
        LoadLngPack(fileName, FLngForms, FLngExclude, LngPackInfo, true, options_.LngLoad));
    StoreLangPack(settingsFile_, fileName);
    LngLoaded = true;
    UpdateActionHints();
  } else {
    StoreLangPack(settingsFile_, "");
    if (LngLoaded)
      ShowInformation(
          QString::fromStdString(calc_.MessageTable.GetMessageText("LngLoadedRestart")));
  }
}

void TMainForm::ShowInformation(const QString& message) {
  if (options_.ShowInformation) {
    options_.ShowInformation(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Information, "Information", message, QMessageBox::Ok, this);
  box.exec();
}
