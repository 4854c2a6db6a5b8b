// KVCalc: the calculator window and its three dialogs.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setProperty("applicationTitle", "Korvane Taschenrechner");
  // The desktop entry's name, so that the window is matched to its icon.
  QGuiApplication::setDesktopFileName("org.korvane.Taschenrechner");

  // Qt's own texts (file dialog, message box buttons, the edit line's
  // context menu, shortcut names) in the system's language; the program's
  // texts stay German until a language package replaces them.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);

  // Created in this order; the main window first.
  TMainForm mainForm;
  auto* manageVarsForm = new TManageVarsForm(&mainForm);
  auto* aboutForm = new TKVAboutForm(&mainForm);
  auto* selLngDlg = new TSelLngDlg(&mainForm);
  mainForm.SetDialogs(manageVarsForm, aboutForm, selLngDlg);
  aboutForm->SetSettingsFile(QString::fromStdString(mainForm.SettingsFileName()));
  // A build without the maker's addresses offers no menu items that lead nowhere.
  mainForm.aHomepage->setEnabled(!aboutForm->HomepageUrl().isEmpty());
  mainForm.aEMail->setEnabled(!aboutForm->EMailUrl().isEmpty());

  mainForm.show();
  return app.exec();
}
