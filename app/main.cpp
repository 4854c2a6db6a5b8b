// KVCalc: the calculator window and its three dialogs.
#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>
#include <cstdlib>
#include <utility>

#include "DeferredArrowStyle.h"
#include "FontWarmUp.h"
#include "KVXUtils.h"
#include "ProgramIcon.h"
#include "SessionEndSignals.h"
#include "SettingsFile.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"

namespace {
// The window whose state an unexpected exit() must still save; cleared once
// the program ends its own way.
TMainForm* unsavedForm = nullptr;

// A lost display connection ends the program through exit() from inside the
// event loop (Qt's X11 plugin does so), with no exit routine run: save then,
// quietly, like a signal does.
void SaveOnUnexpectedExit() {
  if (TMainForm* form = std::exchange(unsavedForm, nullptr)) {
    form->SaveQuietly();
    ReleaseRunningCopies();
    RemoveFolderIfEmpty(OwnTempFolder());
  }
}

// The private temporary folder made at start goes again at exit unless
// something is left in it (a recovery copy, another running copy's files).
struct TempFolderCleanup {
  ~TempFolderCleanup() {
    ReleaseRunningCopies();
    RemoveFolderIfEmpty(OwnTempFolder());
  }
};
}  // namespace

int main(int argc, char** argv) {
  // The font configuration, loaded while Qt connects to the display; taken
  // up before the window lays out its first text.
  TFontWarmUp fontWarmUp;
  // Read and parsed while Qt connects to the display and the window is built.
  if (const std::string settings = RunningProgramSettingsFile(); !settings.empty())
    PreloadSettings(settings);
  QApplication app(argc, argv);
  const TempFolderCleanup tempFolderCleanup;  // after the window is gone
  app.setProperty("applicationTitle", "Korvane Taschenrechner");
  // The desktop entry's name, so that the window is matched to its icon.
  QGuiApplication::setDesktopFileName("org.korvane.Taschenrechner");
  // Every window of the program, dialogs and the plot window too.
  QApplication::setWindowIcon(ProgramIcon());
  // No image format plugins loaded at start for the bars' overflow arrows.
  UseDeferredArrowStyle();

  // Qt's own texts (file dialog, message box buttons, the edit line's
  // context menu, shortcut names) in the system's language; the program's
  // texts stay German until a language package replaces them.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);

  // kill, a closed terminal or Ctrl+C there end the session like Quit, but
  // without questions: nobody may be there to answer them. Set up before the
  // window, so that a signal while it is created or first shown (a message
  // box, the language question) waits for the event loop instead of ending
  // the program unsaved.
  TMainForm* form = nullptr;
  bool ended = false, saved = false;
  const auto endSession = [&form, &saved] {
    if (!form || saved) return;
    saved = true;
    unsavedForm = nullptr;
    form->EndSession();
  };
  TSessionEndSignals sessionEnd([&ended, &endSession] {
    ended = true;
    // An open dialog or message box runs a loop of its own, also before
    // app.exec(); closing it lets the program go on to its end.
    for (int i = 0; i < 16; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->close()) break;
    }
    endSession();
    QCoreApplication::quit();
  });

  // The main window; its dialogs are built when first opened.
  fontWarmUp.Wait();
  TMainForm mainForm;
  form = &mainForm;
  mainForm.BuildDialogsOnFirstUse();
  // A build without the maker's addresses offers no menu items that lead nowhere.
  const TMakerAddresses maker = TMakerAddresses::FromBuild();
  mainForm.findChild<QAction*>("aHomepage")->setEnabled(!maker.HomepageUrl().isEmpty());
  mainForm.findChild<QAction*>("aEMail")->setEnabled(!maker.EMailUrl().isEmpty());

  // A logout: the session manager asks us to save now; the session may still
  // be cancelled, so the window stays.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm,
                   [&mainForm](QSessionManager&) { mainForm.SaveQuietly(); });

  unsavedForm = &mainForm;
  std::atexit(SaveOnUnexpectedExit);

  if (!ended) {
    CreateWithProgramIcon(mainForm);
    mainForm.show();
  }
  if (ended) {  // before the event loop ran
    endSession();
    unsavedForm = nullptr;
    return 0;
  }
  const int result = app.exec();
  unsavedForm = nullptr;  // the exit routine has run, or was declined
  return result;
}
