#include "LanguageActions.h"

#include <QFileInfo>

#include "HelpWindow.h"
#include "LanguageFollower.h"
#include "SettingsFile.h"
#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_lng_utilities.h"

TLanguageActions::TLanguageActions(QWidget* window, const TMainFormOptions& options,
                                   TCalculator& calc, TMainFormDialogs& dialogs,
                                   const std::string& settingsFile, TActionRegistry& actions,
                                   TPlotForm* plot,
                                   std::function<void(const QString&)> showInformation,
                                   TActionRegistry::Guard guard)
    : QObject(window),
      window_(window),
      options_(options),
      calc_(calc),
      dialogs_(dialogs),
      settingsFile_(settingsFile),
      actions_(actions),
      plotForm_(plot),
      ShowInformation(std::move(showInformation)),
      RunGuarded(std::move(guard)) {
  dialogs_.Built = [this](QWidget* dialog) { DialogBuilt(dialog); };
}

std::vector<TActionRow> TLanguageActions::ActionRows() {
  return {
      {"aLoadLngDLL", "Sprachmodul laden...", "Options", {}, 9, [this] { aLoadLngDLLExecute(); }}};
}

void TLanguageActions::LoadAtFirstShowing(bool settingsUnreadable) {
  shown_ = true;
  FLngForms = {window_};
  if (dialogs_.BuiltManageVars()) FLngForms.append(dialogs_.BuiltManageVars());
  FLngForms.append(plotForm_);
  if (dialogs_.BuiltAbout()) FLngForms.append(dialogs_.BuiltAbout()->HelpWindow());
  // The About window and the language selection are not among them: they
  // keep their texts.
  FLngExclude.clear();
  if (settingsUnreadable) {
    // Said at start already; asking for a language would store the answer
    // over the file.
  } else if (const std::optional<std::string> stored = ReadLangPack(settingsFile_)) {
    if (QFileInfo(QString::fromStdString(*stored)).isFile()) {
      Load(*stored, false);
      LngLoaded = true;
      // The tool tips speak the package's language too, not the captions
      // of window creation.
      actions_.UpdateHints();
    }
  } else {
    RunGuarded([this] { aLoadLngDLLExecute(); });
  }
}

void TLanguageActions::Load(const std::string& fileName, bool allowSplash) {
  TLngLoadOptions load = options_.LngLoad;
  load.KeepTranslation = [this](std::shared_ptr<const TLngFile> translation) {
    translation_ = std::move(translation);
  };
  calc_.MessageTable.ReplaceTexts(
      LoadLngPack(fileName, FLngForms, FLngExclude, LngPackInfo, allowSplash, load));
  // The texts that are no captions follow the new messages.
  for (QWidget* form : FLngForms)
    if (form) AnnounceLanguageChange(form);
}

void TLanguageActions::DialogBuilt(QWidget* dialog) {
  // The About window and the language selection keep their texts; the
  // help window the About window brings along does not.
  QWidget* window = dialog == dialogs_.BuiltManageVars() ? dialog
                    : dialog == dialogs_.BuiltAbout()    ? dialogs_.BuiltAbout()->HelpWindow()
                                                         : nullptr;
  // Built before the first showing, it is found there like the others.
  if (!window || !shown_) return;
  FLngForms.append(window);
  if (translation_) {
    ApplyLngFile(*translation_, {window}, FLngExclude);
    AnnounceLanguageChange(window);
  }
}

void TLanguageActions::TranslateAgain(QObject* part) {
  if (translation_ && part) ApplyLngFileTo(*translation_, window_, part, FLngExclude);
}

void TLanguageActions::aLoadLngDLLExecute() {
  TSelLngDlg* selLng = dialogs_.SelLng();
  if (!selLng) return;
  std::string fileName = ReadLangPack(settingsFile_).value_or(std::string());
  if (!selLng->Execute(fileName)) return;  // cancelled: nothing stored
  if (QFileInfo(QString::fromStdString(fileName)).isFile()) {
    // The loader reports its own failures; the choice is kept either way.
    Load(fileName, true);
    StoreLangPack(settingsFile_, fileName);
    LngLoaded = true;
    actions_.UpdateHints();
  } else {
    StoreLangPack(settingsFile_, "");
    if (LngLoaded)
      ShowInformation(
          QString::fromStdString(calc_.MessageTable.GetMessageText("LngLoadedRestart")));
  }
}
