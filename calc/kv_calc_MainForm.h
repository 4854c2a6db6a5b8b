// The main window: edit line, history list, menus, toolbar and the actions
// that run the calculator core. Slots read widgets, call the core and write
// widgets back; the calculating itself lives in TCalculator.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Calculator.h"
#include "Host.h"
#include "LngPackHeader.h"
#include "SettingsFile.h"
#include "kv_lng_utilities.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolBar;
class QToolButton;
class TManageVarsForm;
class TKVAboutForm;
class TSelLngDlg;

// Window bounds from the settings file may name any integer, or a monitor
// that is gone. Each stored value is clamped to +-kBoundsLimit before any
// arithmetic (sizes to at least kMinVisible); then a window that shows less than kMinVisible pixels
// each way on every screen goes onto the primary screen, and its size is clamped to the available
// area of the screen it ends on.
inline constexpr int kBoundsLimit = 1000000;
inline constexpr int kMinVisible = 32;
int ClampBound(int value);
// bounds: outer (frame) bounds; screens: the available areas, primary first.
QRect PlaceOnScreens(const QRect& bounds, const QList<QRect>& screens);

// What the window takes from its surroundings; tests replace the dialogs.
struct TMainFormOptions {
  std::string SettingsFile;                   // empty: beside the executable
  std::optional<TRegionalSettings> Regional;  // empty: the system locale's
  // Asks for an export file name; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& lastName)> AskExportFile;
  // Shows an error in the "Fehler" box.
  std::function<void(QWidget* parent, const QString& message)> ShowError;
  // After the settings could not be written at exit: true to quit anyway.
  std::function<bool(QWidget* parent)> AskQuitWithoutSaving;
  // Shows a notice in the "Information" box.
  std::function<void(QWidget* parent, const QString& message)> ShowInformation;
  TLngLoadOptions LngLoad;
};

class TMainForm : public QMainWindow, public Host, public SettingsWindow {
  Q_OBJECT

 public:
  explicit TMainForm(TMainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The dialogs are created after the main window, in program order.
  void SetDialogs(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng);

  TCalculator& Calculator() { return calc_; }
  const std::string& SettingsFileName() const { return settingsFile_; }

  // Host
  void SetTitle(const std::string& text) override;
  void Minimize() override;
  void Close() override;
  void SaveSettings(int selector) override;
  std::vector<std::string> HistoryEntries() const override;

  // SettingsWindow
  bool OptionChecked(SaveOption option) const override;
  void SetOptionChecked(SaveOption option, bool checked) override;
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  bool Maximized() const override;
  void SetLeft(int left) override;
  void SetTop(int top) override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void SetMaximized(bool maximized) override;
  std::string EditText() const override;
  void SetEditText(const std::string& text) override;
  void AppendHistoryEntries(std::vector<std::string> entries) override;

  void ArrangeControls();
  void FormShow();
  void UpdateActionHints();
  void BuildToolbarImages();
  // Writes the settings file as the options select, then SaveConf; nothing
  // when the file could not be read at start.
  void SaveOnExit();
  // The session ends without Quit (a signal, the session manager): the exit
  // save without any question or message box, a failure reported as one line
  // on standard error. False when it failed.
  bool SaveQuietly();
  // SaveQuietly, then the window closes without asking.
  void EndSession();
  // Runs an action handler; an error that escapes it goes to the error box.
  void RunGuarded(const std::function<void()>& handler);

  // The actions, by their names.
  QAction *aExport, *aExit, *aCut, *aCopy, *aPaste, *aSelectAll, *aDelete, *aCalculate, *aGetExpr,
      *aGetRes, *aOpenCatalog, *aSaveWinPos, *aSaveWinSize, *aSaveList, *aSaveExpr, *aSaveVars,
      *aLoadLngDLL, *aHelp, *aHomepage, *aEMail, *aAbout, *aManageVars;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ActionRow;
  static const ActionRow kActionRows[];

  void CreateControls();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void SetUpAccessibility();
  void DescribeRows(int first, int last);
  void AnnounceEntry(const QString& entry);
  void LoadSettings();
  // Outer bounds of the normal state (also while maximized or minimized).
  QRect NormalBounds() const;
  void SetNormalBounds(const QRect& bounds);
  void PlaceFrame(const QRect& bounds);
  // Once the window manager has framed the window, the frame is known and
  // the client takes the rest of the wanted outer size.
  void FitFrame();
  bool ConfirmExit();
  void ShowError(const QString& message);
  void ShowInformation(const QString& message);
  bool IsActionShortcut(const QKeyEvent* event) const;
  bool EditLineChosen() const;
  void FocusChosen(bool editLine);
  void InsertEntry(const std::string& entry);
  void aeCatchEventsMessage(QObject* receiver, QKeyEvent* key);

  // History editing and the clipboard
  void InsertAtCaret(const QString& text);
  void KeepEditSelection();
  void RestoreEditSelection();
  int ChosenEntry() const;
  std::vector<int> SelectedRows() const;
  void CopyEntries();
  void PasteEntries();
  void DeleteSelectedEntries();
  void miCEulerClick(QAction* item);
  void miCCloseClick(QAction* item);
  void RecallInput(int step);
  QAction* OptionAction(SaveOption option) const;

  // Handlers
  void aExportExecute();
  void aExitExecute();
  void aCutExecute();
  void aCopyExecute();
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

  TMainFormOptions options_;
  std::string settingsFile_;
  TCalculator calc_;
  QString applicationTitle_;
  QString lastExportName_;  // the save dialog keeps its last name
  bool exitConfirmed_ = false;
  bool shown_ = false;
  bool settingsUnreadable_ = false;  // at start: never loaded, never written over
  // The edit line (true) or the list last had the focus.
  bool editChosen_ = false;
  // The outer bounds of the normal state, kept while the window is
  // maximized or minimized (Qt's normal geometry is the client's).
  QRect normalBounds_{192, 107, 429, 355};
  // Outer bounds asked for while the frame was unknown or outdated, and the
  // client size set for them.
  std::optional<QRect> wantedBounds_;
  QSize wantedClientSize_;
  int placeAttempts_ = 0;
  static constexpr int kPlaceAttempts = 4;
  static constexpr int kPlaceTimeoutMs = 1000;
  bool maximizeWhenPlaced_ = false;  // stored as maximized, window not yet placed

  QToolBar* tbMainTB = nullptr;
  QWidget* fldCtrls = nullptr;
  QLineEdit* ebExpression = nullptr;
  QToolButton* btnCatalog = nullptr;
  QListWidget* lbList = nullptr;
  QLabel* imgTB = nullptr;
  QLabel* lblAnnounce = nullptr;  // says each new result to a screen reader
  std::unique_ptr<QObject> accessibilityWatch_;
  bool screenReader_ = false;  // accessibility is active: rows get their spoken text
  QObject* aeCatchEvents = nullptr;
  int recallIndex_ = -1;  // the history entry whose expression the edit line shows
  QString recallDraft_;   // the line as typed before stepping back
  // The edit line's selection when it lost the focus (Qt drops it then);
  // a negative length has the caret at its start. Valid for keptSelLine_ only.
  int keptSelStart_ = -1, keptSelLength_ = 0;
  QString keptSelLine_;
  QMenu* pmCat = nullptr;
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
};
