// KVCalc: the calculator window and its three dialogs.
#include <QApplication>

#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setProperty("applicationTitle", "Korvane Taschenrechner");

  // Created in this order; the main window first.
  TMainForm mainForm;
  auto* manageVarsForm = new TManageVarsForm(&mainForm);
  auto* aboutForm = new TKVAboutForm(&mainForm);
  auto* selLngDlg = new TSelLngDlg(&mainForm);
  mainForm.SetDialogs(manageVarsForm, aboutForm, selLngDlg);

  mainForm.show();
  return app.exec();
}
