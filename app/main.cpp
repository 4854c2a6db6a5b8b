// KVCalc: the calculator window and its three dialogs.
#include <QApplication>
#include <QSessionManager>

#include "SessionEndSignals.h"
#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setProperty("applicationTitle", "Korvane Taschenrechner");

  // kill, a closed terminal or Ctrl+C there end the session like Quit, but
  // without questions: nobody may be there to answer them. Set up before the
  // window, so that a signal during its start (a message box) waits for the
  // event loop instead of ending the program unsaved.
  TMainForm* form = nullptr;
  bool ended = false;
  TSessionEndSignals sessionEnd([&form, &ended] {
    ended = true;
    if (form) form->EndSession();
    QCoreApplication::quit();
  });

  // Created in this order; the main window first.
  TMainForm mainForm;
  form = &mainForm;
  auto* manageVarsForm = new TManageVarsForm(&mainForm);
  auto* aboutForm = new TKVAboutForm(&mainForm);
  auto* selLngDlg = new TSelLngDlg(&mainForm);
  mainForm.SetDialogs(manageVarsForm, aboutForm, selLngDlg);
  if (ended) {  // while the window was being created
    mainForm.EndSession();
    return 0;
  }

  // A logout: the session manager asks us to save now; the session may still
  // be cancelled, so the window stays.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm,
                   [&mainForm](QSessionManager&) { mainForm.SaveQuietly(); });

  mainForm.show();
  return app.exec();
}
