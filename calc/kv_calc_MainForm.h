// The main window: edit line, history list, menus, toolbar and the actions
// that run the calculator core. Slots read widgets, call the core and write
// widgets back; the calculating itself lives in TCalculator, the history in
// its THistory, which the list shows through THistoryModel.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Calculator.h"
#include "Host.h"
#include "ImportFile.h"
#include "LngPackHeader.h"
#include "SettingsFile.h"
#include "WindowPlacement.h"
#include "kv_calc_PlotForm.h"
#include "kv_lng_utilities.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QToolBar;
class QToolButton;
class THistoryEditor;
class THistoryFind;
class THistoryModel;
class TManageVarsForm;
class TKVAboutForm;
class TPlotForm;
class TSelLngDlg;

// The save dialog's answer: the file name (empty when cancelled) and the
// type chosen in its list (empty or unknown: the text file).
struct TExportChoice {
  QString Name;
  QString Filter;
};

// What the window takes from its surroundings; tests replace the dialogs.
struct TMainFormOptions {
  std::string SettingsFile;                   // empty: beside the executable
  std::optional<TRegionalSettings> Regional;  // empty: the system locale's
  // Asks for an export file name and type; an empty name when cancelled.
  std::function<TExportChoice(QWidget* parent, const QString& lastName)> AskExportFile;
  // Asks for a file to import; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& lastName)> AskImportFile;
  // Asks whether an export file replaces the history and variables or adds
  // to them; nothing when cancelled.
  std::function<std::optional<TImportMode>(QWidget* parent)> AskImportMode;
  // Asks before an import goes on (many errors, commands that write files,
  // many entries); true for Ja. The careful answer is No.
  std::function<bool(QWidget* parent, const QString& question)> AskImportQuestion;
  // How long an import runs before its progress dialog shows.
  int ImportProgressDelayMs = 500;
  // Shows an error in the "Fehler" box.
  std::function<void(QWidget* parent, const QString& message)> ShowError;
  // After the settings could not be written at exit: true to quit anyway.
  std::function<bool(QWidget* parent)> AskQuitWithoutSaving;
  // Shows a notice in the "Information" box.
  std::function<void(QWidget* parent, const QString& message)> ShowInformation;
  // Shows a notice in the "Warnung" box.
  std::function<void(QWidget* parent, const QString& message)> ShowWarning;
  TLngLoadOptions LngLoad;
  // The plot window's file question and message boxes.
  TPlotFormOptions Plot;
};

class TMainForm : public QMainWindow, private Host {
  Q_OBJECT

 public:
  explicit TMainForm(TMainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The dialogs are created after the main window, in program order.
  void SetDialogs(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng);

  TCalculator& Calculator() { return calc_; }
  // The plot window; hidden until aPlot shows it.
  TPlotForm* PlotForm() const { return plotForm_; }
  const std::string& SettingsFileName() const { return settingsFile_; }
  // What the settings file keeps of the window now: bounds of the normal
  // state, the maximized state, the edit line, the option marks.
  TWindowState WindowState() const;

  // The tool tips become the actions' captions.
  void UpdateActionHints();
  // The session ends without Quit (a signal, the session manager): the exit
  // save without any question or message box, a failure reported as one line
  // on standard error. False when it failed.
  bool SaveQuietly();
  // SaveQuietly, then the window closes without asking.
  void EndSession();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ActionRow;
  struct MenuRow;
  static const ActionRow kActionRows[];
  static const MenuRow kMenuRows[];
  static const char* const kToolbarRow[];

  // Host
  void SetTitle(const std::string& text) override;
  void Minimize() override;
  void Close() override;

  void CreateControls();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void SetUpAccessibility();
  void AnnounceEntry(const std::string& entry);
  void ArrangeControls();
  void FormShow();
  void BuildToolbarImages();
  void LoadSettings();
  void ApplyWindowState(const TWindowState& state);
  // Writes the settings file as the options select, then SaveConf; nothing
  // when the file could not be read at start.
  void SaveOnExit();
  bool ConfirmExit();
  // Runs an action handler; an error that escapes it goes to the error box.
  void RunGuarded(const std::function<void()>& handler);
  void ShowError(const QString& message);
  void ShowInformation(const QString& message);
  void ShowWarning(const QString& message);
  bool IsActionShortcut(const QKeyEvent* event) const;
  void aeCatchEventsMessage(QObject* receiver, QKeyEvent* key);
  void miCEulerClick(QAction* item);
  void miCCloseClick(QAction* item);
  QAction* OptionAction(SaveOption option) const;

  // Handlers
  void aExportExecute();
  void aImportExecute();
  void aExitExecute();
  void aCutExecute();
  void aCopyExecute();
  void aCopyResultExecute();
  void aFindExecute();
  void aPasteExecute();
  void aSelectAllExecute();
  void aDeleteExecute();
  void aCalculateExecute();
  void aGetExprExecute();
  void aGetResExecute();
  void aOpenCatalogExecute();
  void aLoadLngDLLExecute();
  void aHelpExecute();
  void aHomepageExecute();
  void aEMailExecute();
  void aAboutExecute();
  void aManageVarsExecute();
  void aPlotExecute();
  void aExtendedExecute();
  void aDegreesExecute();
  // The extended functions and degrees as the state says: calculator, check
  // marks and the catalog's submenu together.
  void ApplyExtendedOptions(bool extended, bool degrees);

  // The actions, by their names.
  QAction *aExport = nullptr, *aExit = nullptr, *aCut = nullptr, *aCopy = nullptr,
          *aPaste = nullptr, *aSelectAll = nullptr, *aDelete = nullptr, *aCalculate = nullptr,
          *aGetExpr = nullptr, *aGetRes = nullptr, *aOpenCatalog = nullptr, *aSaveWinPos = nullptr,
          *aSaveWinSize = nullptr, *aSaveList = nullptr, *aSaveExpr = nullptr, *aSaveVars = nullptr,
          *aLoadLngDLL = nullptr, *aHelp = nullptr, *aHomepage = nullptr, *aEMail = nullptr,
          *aAbout = nullptr, *aManageVars = nullptr, *aCopyResult = nullptr, *aFind = nullptr,
          *aImport = nullptr, *aPlot = nullptr, *aExtended = nullptr, *aDegrees = nullptr;

  TMainFormOptions options_;
  std::string settingsFile_;
  TCalculator calc_;
  TWindowPlacement placement_{this};
  QString applicationTitle_;
  QString lastExportName_;  // the save dialog keeps its last name
  QString lastImportName_;  // and so does the open dialog
  bool exitConfirmed_ = false;
  bool shown_ = false;
  bool settingsUnreadable_ = false;  // at start: never loaded, never written over

  QToolBar* tbMainTB = nullptr;
  QWidget* fldCtrls = nullptr;
  QLineEdit* ebExpression = nullptr;
  QToolButton* btnCatalog = nullptr;
  QListView* lbList = nullptr;
  THistoryModel* historyModel_ = nullptr;
  THistoryEditor* editor_ = nullptr;
  THistoryFind* find_ = nullptr;  // the search line, and the filter the list shows through
  QLabel* imgTB = nullptr;
  QLabel* lblAnnounce = nullptr;  // says each new result to a screen reader
  QObject* aeCatchEvents = nullptr;
  QMenu* pmCat = nullptr;
  std::function<void(QAction*)> catalogInsert_;  // what a function item of pmCat runs
  QList<QIcon> ilTB;
  QList<QAction*> alActions;

  // The windows a language package translates, and what it leaves alone.
  QList<QWidget*> FLngForms;
  QList<QObject*> FLngExclude;
  TLngPackInfo LngPackInfo;
  bool LngLoaded = false;

  TManageVarsForm* manageVarsForm_ = nullptr;
  TKVAboutForm* aboutForm_ = nullptr;
  TSelLngDlg* selLngDlg_ = nullptr;
  TPlotForm* plotForm_ = nullptr;  // a window of its own, owned by this one
};
