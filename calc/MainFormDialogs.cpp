/*
 * Hands out the main window's dialogs on demand. Each getter returns the dialog given to Set, or
 * builds it once through its builder and reports it to Built before returning it.
 * BuildDialogsOnFirstUse installs builders that parent each dialog to the main window.
 */
#include "MainFormOptions.h"
#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"

void TMainFormDialogs::Set(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng) {
  manageVars_ = manageVars;
  about_ = about;
  selLng_ = selLng;
}

template <class Dialog>
Dialog* TMainFormDialogs::Use(Dialog*& dialog, const std::function<Dialog*()>& build) {
  // A builder that returns null leaves the slot empty, so the next call tries again; a dialog
  // already held is never rebuilt.
  if (!dialog && build) {
    dialog = build();
    if (dialog && Built) Built(dialog);
  }
  return dialog;
}

TManageVarsForm* TMainFormDialogs::ManageVars() {
  return Use(manageVars_, BuildManageVars);
}

TKVAboutForm* TMainFormDialogs::About() {
  return Use(about_, BuildAbout);
}

TSelLngDlg* TMainFormDialogs::SelLng() {
  return Use(selLng_, BuildSelLng);
}

void TMainForm::BuildDialogsOnFirstUse() {
  dialogs_.BuildManageVars = [this] { return new TManageVarsForm(this); };
  dialogs_.BuildAbout = [this] {
    auto* about = new TKVAboutForm(this);
    about->SetSettingsFile(QString::fromStdString(settingsFile_));
    return about;
  };
  dialogs_.BuildSelLng = [this] { return new TSelLngDlg(this); };
}
