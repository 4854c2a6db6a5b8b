#include "kv_calc_MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "CatalogMenu.h"
#include "CompletionPopup.h"
#include "DateTimeFormat.h"
#include "FileActions.h"
#include "HelpActions.h"
#include "HistoryDelegate.h"
#include "HistoryEditor.h"
#include "HistoryEntry.h"
#include "HistoryFind.h"
#include "HistoryModel.h"
#include "KVXUtils.h"
#include "LanguageActions.h"
#include "OptionActions.h"
#include "PlotActions.h"
#include "StatusLine.h"
#include "ToolbarImages.h"
#include "WindowEvents.h"
#include "WindowTexts.h"
#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_calc_PlotForm.h"
#include "kv_lng_utilities.h"

// The actions in the order the window creates them (and so lists them as its
// children); a feature's action not named here follows in the order added.
constexpr std::initializer_list<const char*> kActionOrder = {
    "aExport",      "aExit",      "aCut",      "aCopy",       "aPaste",       "aSelectAll",
    "aDelete",      "aCalculate", "aGetExpr",  "aGetRes",     "aOpenCatalog", "aSaveWinPos",
    "aSaveWinSize", "aSaveList",  "aSaveExpr", "aSaveVars",   "aLoadLngDLL",  "aHelp",
    "aHomepage",    "aEMail",     "aAbout",    "aCopyResult", "aFind",        "aManageVars",
    "aImport",      "aPlot",      "aExtended", "aDegrees",    "aPreview",
};

// clang-format off
std::vector<TActionRow> TMainForm::ActionRows() {
  const auto run = [this](void (TMainForm::*handler)()) { return [this, handler] { (this->*handler)(); }; };
  return {
      {"aExit", "Beenden", "File", {QKeySequence("Ctrl+Q")}, 1, run(&TMainForm::aExitExecute)},
      {"aCalculate", "Berechnen", "Control", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, 7, run(&TMainForm::aCalculateExecute)},
      {"aOpenCatalog", "Katalog öffnen", "Control", {QKeySequence("Ctrl+F1")}, 8, run(&TMainForm::aOpenCatalogExecute)},
      {"aManageVars", "Variablen verwalten...", "Edit", {}, 6, run(&TMainForm::aManageVarsExecute)},
  };
}
// clang-format on

// One row per menu: the heading's name and caption, then its items, each a
// name of its own (translations address it) and the action it runs; an item
// without an action is a separator of that name.
struct TMainForm::MenuRow {
  const char* name;
  const char* caption;
  std::vector<std::pair<const char*, const char*>> items;
};

const TMainForm::MenuRow TMainForm::kMenuRows[] = {
    {"hmFile",
     "&Datei",
     {{"Exportieren1", "aExport"},
      {"Importieren1", "aImport"},
      {"N1", nullptr},
      {"Beenden1", "aExit"}}},
    {"hmEdit",
     "&Bearbeiten",
     {{"Ausschneiden1", "aCut"},
      {"Kopieren1", "aCopy"},
      {"Resultatkopieren1", "aCopyResult"},
      {"Einfgen1", "aPaste"},
      {"N2", nullptr},
      {"Allesmarkieren1", "aSelectAll"},
      {"Suchen1", "aFind"},
      {"Lschen1", "aDelete"},
      {"N3", nullptr},
      {"Variablenverwalten1", "aManageVars"}}},
    {"hmControl",
     "&Steuerung",
     {{"Berechnen1", "aCalculate"},
      {"N4", nullptr},
      {"Ausdruckbernehmen1", "aGetExpr"},
      {"Resultatbernehmen1", "aGetRes"},
      {"N5", nullptr},
      {"Katalogffnen1", "aOpenCatalog"},
      {"N12", nullptr},
      {"Zeichnen1", "aPlot"}}},
    {"hmOptions",
     "&Optionen",
     {{"SpeichernFensterposition1", "aSaveWinPos"},
      {"SpeichernFenstergrsse1", "aSaveWinSize"},
      {"N7", nullptr},
      {"SpeichernListe1", "aSaveList"},
      {"SpeichernAusdruck1", "aSaveExpr"},
      {"SpeichernVariablen1", "aSaveVars"},
      {"N13", nullptr},
      {"ErweiterteFunktionen1", "aExtended"},
      {"WinkelinGrad1", "aDegrees"},
      {"VorschaubeimTippen1", "aPreview"},
      {"N6", nullptr},
      {"Sprachmodulladen1", "aLoadLngDLL"}}},
    {"hmHelp",
     "&?",
     {{"Hilfe1", "aHelp"},
      {"N9", nullptr},
      {"Homepage1", "aHomepage"},
      {"EMail1", "aEMail"},
      {"N10", nullptr},
      {"Info1", "aAbout"}}},
};

// The toolbar's buttons by action name, left to right; nullptr is a gap.
const char* const TMainForm::kToolbarRow[] = {
    "aExport",     nullptr, "aCut",        "aCopy",      nullptr,        "aPaste",
    "aDelete",     nullptr, "aManageVars", "aCalculate", "aOpenCatalog", nullptr,
    "aLoadLngDLL", "aHelp", nullptr,       "aExit",      nullptr,        "aPlot",
};

namespace {

TRegionalSettings SystemRegionalSettings() {
  const QLocale locale;
  TRegionalSettings r;
  const QString point = locale.decimalPoint();
  r.DecimalSeparator =
      point.size() == 1 && point[0].unicode() < 128 ? char(point[0].unicode()) : '.';
  // The C library's formats of the user's locale; Qt's own tables only
  // where that locale is not installed.
  if (const std::optional<TDateTimePatterns> own = LocaleDateTimePatterns("")) {
    r.ShortDateFormat = own->ShortDate;
    r.LongTimeFormat = own->LongTime;
  } else {
    r.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
    r.LongTimeFormat = locale.timeFormat(QLocale::LongFormat).toStdString();
  }
  return r;
}

// Beside the executable (a portable copy, a build folder), else in the
// user's configuration folder.
std::string DefaultSettingsFile() {
  return SettingsFileLocation(
      ::SettingsFileName(QCoreApplication::applicationFilePath().toStdString()));
}

// The catalog button's glyph: a triangle pointing right, 9 × 15 pixels.
QIcon TriangleGlyph() {
  QPixmap pm(9, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  const QPointF points[] = {{1.5, 1.5}, {8.0, 7.5}, {1.5, 13.5}};
  p.drawPolygon(points, 3);
  return QIcon(pm);
}

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      settingsFile_(options_.SettingsFile.empty() ? DefaultSettingsFile() : options_.SettingsFile),
      calc_(*this) {
  setObjectName("MainForm");
  applicationTitle_ = qApp->property("applicationTitle").toString();
  calc_.Regional = options_.Regional ? *options_.Regional : SystemRegionalSettings();
  SetImportMessages(calc_.MessageTable);
  SetWindowTexts(calc_.MessageTable);
  SetPreviewMessages(calc_.MessageTable);
  // $save writes the window as it is when the command runs.
  calc_.SettingsFile = settingsFile_;
  calc_.WindowState = [this] { return WindowState(); };
  setWindowTitle("Korvane Taschenrechner");
  placement_.SetNormalBounds({192, 107, 429, 355});
  new TDialogCentring(this);
  QFont font("Verdana");
  font.setPixelSize(16);
  setFont(font);

  CreateControls();
  CreateActions();
  CreateMenus();
  CreateToolBar();
  SetUpAccessibility();
  new TStatusLine(this, calc_, ebExpression, actions_, historyModel_);

  // Creation steps: toolbar images, an empty variable array, the list's
  // item height, the layout, the hints, the messages, the settings.
  BuildToolbarImages();
  calc_.Vars.clear();
  lbList->setFont(font);
  lbList->setItemDelegate(new THistoryDelegate(lbList));
  ArrangeControls();
  UpdateActionHints();
  // The default messages are set by the calculator's construction.
  LoadSettings();
}

TMainForm::~TMainForm() {
  // The model goes before the calculator whose history it shows.
  lbList->setModel(nullptr);
  find_->Filter()->setSourceModel(nullptr);
  delete historyModel_;
  historyModel_ = nullptr;
}

void TMainForm::SetDialogs(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng) {
  dialogs_.Set(manageVars, about, selLng);
}

void TMainForm::CreateControls() {
  fldCtrls = new QWidget(this);
  fldCtrls->setObjectName("fldCtrls");
  fldCtrls->installEventFilter(this);
  setCentralWidget(fldCtrls);

  ebExpression = new QLineEdit(fldCtrls);
  ebExpression->setObjectName("ebExpression");
  ebExpression->setMaxLength(32767);
  ebExpression->installEventFilter(this);

  btnCatalog = new QToolButton(fldCtrls);
  btnCatalog->setObjectName("btnCatalog");
  btnCatalog->setIcon(TriangleGlyph());
  btnCatalog->setIconSize(QSize(9, 15));
  btnCatalog->setAutoRaise(true);
  btnCatalog->setFocusPolicy(Qt::NoFocus);
  connect(btnCatalog, &QToolButton::clicked, this,
          [this] { RunGuarded([this] { aOpenCatalogExecute(); }); });

  lbList = new QListView(fldCtrls);
  lbList->setObjectName("lbList");
  lbList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every entry is as high as the first: a long history lays out at once.
  lbList->setUniformItemSizes(true);
  // Rows beyond the first screens are laid out from the event loop, a batch
  // at a time: a long history does not hold up the window's showing.
  lbList->setLayoutMode(QListView::Batched);
  lbList->setBatchSize(2000);
  lbList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  historyModel_ = new THistoryModel(calc_.History);
  find_ = new THistoryFind(lbList, fldCtrls, &calc_.MessageTable);
  find_->installEventFilter(this);
  find_->Filter()->setSourceModel(historyModel_);
  lbList->setModel(find_->Filter());
  lbList->installEventFilter(this);
  connect(lbList, &QListView::doubleClicked, this,
          [this] { RunGuarded([this] { editor_->TakeExpression(); }); });
  editor_ = new THistoryEditor(ebExpression, lbList, historyModel_, find_->Filter(), this);
  editor_->SetCalculate([this] { RunGuarded([this] { aCalculateExecute(); }); });

  imgTB = new QLabel(this);
  imgTB->setObjectName("imgTB");
  imgTB->hide();

  pmCat = new QMenu(this);
  pmCat->setObjectName("pmCat");
  catalogInsert_ = [this](QAction* item) { RunGuarded([this, item] { miCEulerClick(item); }); };
  BuildCatalog(pmCat, catalogInsert_,
               [this](QAction* item) { RunGuarded([this, item] { miCCloseClick(item); }); });

  // Created once, so that a language package loaded at the first showing
  // translates it too; shown by aPlot.
  plotForm_ = new TPlotForm(calc_, options_.Plot, this);

  aeCatchEvents = new TApplicationEvents(
      this, [this](QObject* receiver, QKeyEvent* key) { aeCatchEventsMessage(receiver, key); });
}

void TMainForm::CreateActions() {
  const TActionRegistry::Guard guard = [this](const std::function<void()>& handler) {
    RunGuarded(handler);
  };
  actions_.Add(ActionRows());
  actions_.Add(editor_->ActionRows());
  actions_.Add(find_->ActionRows());
  // Each feature is a child of the window and lives as long as it.
  auto* files = new TFileActions(
      this, options_, calc_, dialogs_, ebExpression, lbList,
      [this](const std::string& entry) { AnnounceEntry(entry); },
      [this](const QString& message) { ShowWarning(message); });
  actions_.Add(files->ActionRows());
  optionActions_ = new TOptionActions(this, actions_, calc_, pmCat, catalogInsert_, plotForm_);
  actions_.Add(optionActions_->ActionRows());
  actions_.Add((new TPlotActions(this, plotForm_, ebExpression))->ActionRows());
  language_ = new TLanguageActions(
      this, options_, calc_, dialogs_, settingsFile_, actions_, plotForm_,
      [this](const QString& message) { ShowInformation(message); }, guard);
  actions_.Add(language_->ActionRows());
  optionActions_->CatalogSubmenuBuilt = [this](QMenu* submenu) {
    language_->TranslateAgain(submenu);
  };
  actions_.Add((new THelpActions(this, dialogs_))->ActionRows());
  actions_.Create(this, kActionOrder, guard);
  // The completion list of names typed into the edit line; it takes the
  // edit line's keys before the window's key hook does, so it comes after it.
  new TCompletionPopup(ebExpression, calc_, pmCat, Action("aExtended"), Action("aPreview"));
}

void TMainForm::CreateMenus() {
  menuBar()->setObjectName("mmMenu");
  // A menu item has a name of its own (translations address it), shows its
  // action's caption, shortcut and check mark, and runs that action.
  auto item = [this](QMenu* menu, const char* name, QAction* action) {
    auto* it = new QAction(menu);
    it->setObjectName(name);
    // The caption follows the action's only when that changes, so a caption
    // a language package gave the item itself stays.
    auto caption = [action] {
      QString text = action->text();
      if (!action->shortcut().isEmpty())
        text += '\t' + action->shortcut().toString(QKeySequence::NativeText);
      return text;
    };
    auto lastCaption = std::make_shared<QString>(caption());
    it->setText(*lastCaption);
    auto sync = [it, action, caption, lastCaption] {
      if (const QString now = caption(); now != *lastCaption) {
        *lastCaption = now;
        it->setText(now);
      }
      it->setCheckable(action->isCheckable());
      it->setChecked(action->isChecked());
      it->setEnabled(action->isEnabled());
    };
    sync();
    connect(action, &QAction::changed, it, sync);
    connect(it, &QAction::triggered, action, [action] { action->trigger(); });
    menu->addAction(it);
  };
  for (const MenuRow& row : kMenuRows) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(row.caption));
    menu->setObjectName(row.name);
    menu->menuAction()->setObjectName(row.name);
    for (const auto& [name, actionName] : row.items) {
      if (actionName)
        item(menu, name, Action(actionName));
      else
        menu->addSeparator()->setObjectName(name);
    }
  }
}

void TMainForm::CreateToolBar() {
  tbMainTB = new QToolBar(this);
  tbMainTB->setObjectName("tbMainTB");
  tbMainTB->setMovable(false);
  tbMainTB->setFloatable(false);
  tbMainTB->setIconSize(QSize(22, 22));
  tbMainTB->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, tbMainTB);
  for (const char* name : kToolbarRow) {
    if (!name) {
      auto* gap = new QWidget(tbMainTB);
      gap->setFixedSize(8, 28);
      tbMainTB->addWidget(gap);
      continue;
    }
    QAction* a = Action(name);
    tbMainTB->addAction(a);
    if (QWidget* b = tbMainTB->widgetForAction(a)) {
      b->setFixedSize(29, 28);
      b->setFocusPolicy(Qt::NoFocus);
    }
  }
}

void TMainForm::BuildToolbarImages() {
  const QColor face = palette().color(QPalette::Button);
  ilTB = ToolbarIcons(face);
  imgTB->setPixmap(QPixmap::fromImage(ToolbarStrip()));
  actions_.SetImages(ilTB);
  if (tbMainTB) tbMainTB->update();
}

void TMainForm::ArrangeControls() {
  const int m = 8;
  const int w = fldCtrls->width(), hc = fldCtrls->height();
  const int eh = ebExpression->sizeHint().height();
  ebExpression->setGeometry(m, m, w - 2 * m - eh, eh);
  int listTop = ebExpression->y() + eh + m;
  if (const int findHeight = find_->UsedHeight()) {
    find_->setGeometry(m, listTop, w - 2 * m, findHeight);
    listTop += findHeight + m;
  }
  lbList->setGeometry(m, listTop, w - 2 * m, hc - listTop - m);
  btnCatalog->setGeometry(ebExpression->x() + ebExpression->width(), ebExpression->y(), eh, eh);
}

void TMainForm::UpdateActionHints() {
  actions_.UpdateHints();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  placement_.FitFrame();
  ArrangeControls();
  RelayoutList();
}

void TMainForm::RelayoutList() {
  if (lbList->size() == listLaidOutSize_) return;
  listLaidOutSize_ = lbList->size();
  lbList->doItemsLayout();
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  placement_.FitFrame();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A changed system palette: blend the icons on the new button colour.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
    if (tbMainTB) BuildToolbarImages();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  placement_.Shown();
  if (!shown_) {
    shown_ = true;
    ArrangeControls();
    FormShow();
  }
}

// The first showing: the language package, then the edit line.
void TMainForm::FormShow() {
  language_->LoadAtFirstShowing(settingsUnreadable_);
  ebExpression->setFocus();
  // The restored expression is selected whole, as after a calculation: the
  // first key typed replaces it and Enter repeats it.
  ebExpression->selectAll();
}

bool TMainForm::IsActionShortcut(const QKeyEvent* event) const {
  // Ins and Del on the keypad carry the keypad flag; the shortcut map falls
  // back to the plain key for them, and so must this test.
  const QKeyCombination key = event->keyCombination();
  const QKeySequence pressed(key);
  const QKeySequence plain(
      QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key()));
  for (QAction* a : actions_.Actions())
    for (const QKeySequence& s : a->shortcuts())
      if (s == pressed || s == plain) return true;
  return false;
}

void TMainForm::aeCatchEventsMessage(QObject* receiver, QKeyEvent* key) {
  // Only keys typed in this window count, and each once: at the control
  // that has the focus.
  if (receiver != focusWidget() || !receiver->isWidgetType() ||
      static_cast<QWidget*>(receiver)->window() != this)
    return;
  editor_->KeyPressed(receiver, key);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The panel's size follows the window after the layout ran; the list
  // makes room for the find bar while it shows.
  if ((watched == fldCtrls && event->type() == QEvent::Resize) ||
      (watched == find_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))) {
    ArrangeControls();
    RelayoutList();  // and the list is drawn anew
  }
  // The edit line and the list would claim Ctrl+C, Del, Ctrl+Ins ... for
  // themselves; the window's actions must see those keys first.
  if (event->type() == QEvent::ShortcutOverride && (watched == ebExpression || watched == lbList)) {
    if (IsActionShortcut(static_cast<QKeyEvent*>(event))) {
      event->ignore();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    ShowError(QString::fromStdString(e.Message()));
  } catch (const std::bad_alloc&) {
    ShowError(QString::fromStdString(WindowText(calc_.MessageTable, "OutOfMemory")));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void TMainForm::ShowError(const QString& message) {
  if (options_.ShowError) {
    options_.ShowError(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Critical,
                  QString::fromStdString(WindowText(calc_.MessageTable, "BoxError")), message,
                  QMessageBox::Ok, isVisible() ? this : nullptr);
  box.exec();
}

void TMainForm::ShowWarning(const QString& message) {
  if (options_.ShowWarning) {
    options_.ShowWarning(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Warning,
                  QString::fromStdString(WindowText(calc_.MessageTable, "BoxWarning")), message,
                  QMessageBox::Ok, isVisible() ? this : nullptr);
  box.exec();
}

void TMainForm::ShowInformation(const QString& message) {
  if (options_.ShowInformation) {
    options_.ShowInformation(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Information,
                  QString::fromStdString(WindowText(calc_.MessageTable, "BoxInformation")), message,
                  QMessageBox::Ok, this);
  box.exec();
}

// ---------------------------------------------------------------- calculating

void TMainForm::aCalculateExecute() {
  const std::optional<TEntryParts> parts = calc_.Calculate(ebExpression->text().toStdString());
  if (!parts) return;
  // Entries below keep their selection; the new one is not selected.
  calc_.History.InsertTop(MakeEntry(*parts));
  AnnounceEntry(calc_.History[0]);
  ebExpression->setFocus();
  ebExpression->selectAll();
}

// ---------------------------------------------------------------- commands' window side

void TMainForm::SetTitle(const std::string& text) {
  setWindowTitle(QString::fromStdString(text));
  applicationTitle_ = QString::fromStdString(text);
  qApp->setProperty("applicationTitle", applicationTitle_);
}

void TMainForm::Minimize() {
  showMinimized();
}

void TMainForm::Close() {
  // The settings are written now, before the calculate action adds the
  // $close entry; the window closes once that action has finished.
  if (!ConfirmExit()) throw EAbort();
  exitConfirmed_ = true;
  QTimer::singleShot(0, this, [this] { close(); });
}

// ---------------------------------------------------------------- exit

void TMainForm::aExitExecute() {
  if (!ConfirmExit()) return;
  exitConfirmed_ = true;
  close();
}

bool TMainForm::ConfirmExit() {
  try {
    SaveOnExit();
    return true;
  } catch (const Exception& e) {
    ShowError(QString::fromStdString(e.Message()));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
  // Never trap the user in a window that cannot be closed, and never let
  // the settings be lost without saying so.
  if (options_.AskQuitWithoutSaving) return options_.AskQuitWithoutSaving(this);
  return QMessageBox::question(
             this, QString::fromStdString(WindowText(calc_.MessageTable, "BoxWarning")),
             QString::fromStdString(WindowText(calc_.MessageTable, "ExitUnsaved")),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!exitConfirmed_ && !ConfirmExit()) {
    event->ignore();
    return;
  }
  exitConfirmed_ = true;
  event->accept();
  QMainWindow::closeEvent(event);
  if (!parent()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// ---------------------------------------------------------------- catalog

void TMainForm::aOpenCatalogExecute() {
  // At the catalog button's top-right corner.
  pmCat->popup(btnCatalog->mapToGlobal(QPoint(btnCatalog->width(), 0)));
}

void TMainForm::miCEulerClick(QAction* item) {
  if (!item) return;
  editor_->InsertAtCaret(CatalogInsertText(item));
}

void TMainForm::miCCloseClick(QAction* item) {
  if (!item) return;
  // The command replaces the line, ready for its argument.
  ebExpression->setText(CatalogInsertText(item));
  ebExpression->setCursorPosition(ebExpression->text().size());
  ebExpression->deselect();
  ebExpression->setFocus();
}

// The array is purged first, so the dialog lists what the engine holds.
void TMainForm::aManageVarsExecute() {
  if (TManageVarsForm* dialog = dialogs_.ManageVars()) dialog->Execute(calc_);
}
