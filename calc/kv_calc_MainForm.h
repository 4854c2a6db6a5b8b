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
#include "kv_lng_utilities.h"
#include "SettingsFile.h"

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

// What the window takes from its surroundings; tests replace the dialogs.
struct TMainFormOptions {
  std::string SettingsFile;        // empty: beside the executable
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
  // Writes the settings file as the options select, then SaveConf.
  void SaveOnExit();
  // Runs an action handler; an error that escapes it goes to the error box.
  void RunGuarded(const std::function<void()>& handler);

  // The actions, by their names.
  QAction *aExport, *aExit, *aCut, *aCopy, *aPaste, *aSelectAll, *aDelete, *aCalculate,
      *aGetExpr, *aGetRes, *aOpenCatalog, *aSaveWinPos, *aSaveWinSize, *aSaveList, *aSaveExpr,
      *aSaveVars, *aLoadLngDLL, *aHelp, *aHomepage, *aEMail, *aAbout, *aManageVars;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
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
  bool ConfirmExit();
  void ShowError(const QString& message);
  void ShowInformation(const QString& message);
  bool IsActionShortcut(const QKeyEvent* event) const;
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

// The silent error: ends a handler without a message (a declined exit).
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation abgebrochen") {}
};
