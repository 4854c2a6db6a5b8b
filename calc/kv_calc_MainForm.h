// The main window: edit line, history list, menus and toolbar. It assembles
// the features, each of which owns its actions' rows and handlers (the
// history editor and find, files, options, plot, language, help), keeps
// the exit path and the error box, and runs every handler guarded. The
// calculating itself lives in TCalculator, the history in its THistory,
// which the list shows through THistoryModel.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ActionRegistry.h"
#include "Calculator.h"
#include "Host.h"
#include "LngPackHeader.h"
#include "MainFormOptions.h"
#include "SettingsFile.h"
#include "WindowPlacement.h"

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
class TLanguageActions;
class TManageVarsForm;
class TOptionActions;
class TKVAboutForm;
class TPlotForm;
class TSelLngDlg;

class TMainForm : public QMainWindow, private Host {
  Q_OBJECT

 public:
  explicit TMainForm(TMainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The dialogs are created after the main window, in program order.
  void SetDialogs(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng);
  // Or each is built when first opened, as the program does (MainFormDialogs.cpp).
  void BuildDialogsOnFirstUse();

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
  struct MenuRow;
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
  // Lays the list out anew when its size changed since it was last laid out:
  // each layout walks every entry, and one resize reaches here several times.
  void RelayoutList();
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

  // The window's own actions' rows: exit, calculate, catalog, variables.
  std::vector<TActionRow> ActionRows();
  // QAction by name; every action of the window is in the registry.
  QAction* Action(const char* name) const { return actions_.Action(name); }

  // Handlers
  void aExitExecute();
  void aCalculateExecute();
  void aOpenCatalogExecute();
  void aManageVarsExecute();

  TActionRegistry actions_;  // every action of the window, created from the features' rows
  TOptionActions* optionActions_ = nullptr;  // the settings read and set its check marks
  TLanguageActions* language_ = nullptr;     // loads the stored package at the first showing

  TMainFormOptions options_;
  std::string settingsFile_;
  TCalculator calc_;
  TWindowPlacement placement_{this};
  QString applicationTitle_;
  bool exitConfirmed_ = false;
  bool shown_ = false;
  QSize listLaidOutSize_;            // lbList's size at its last RelayoutList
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

  TMainFormDialogs dialogs_;
  TPlotForm* plotForm_ = nullptr;  // a window of its own, owned by this one
};
