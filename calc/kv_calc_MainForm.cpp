#include "kv_calc_MainForm.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "CatalogMenu.h"
#include "ClipboardEntries.h"
#include "DateTimeFormat.h"
#include "ExportFile.h"
#include "HistoryDelegate.h"
#include "HistoryEntry.h"
#include "KVXUtils.h"
#include "SettingsFile.h"
#include "ToolbarImages.h"
#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_lng_utilities.h"

// One row per action: the only place where an action is declared.
struct TMainForm::ActionRow {
  QAction* TMainForm::*field;
  const char* name;
  const char* caption;
  const char* category;
  QList<QKeySequence> shortcuts;
  int image;                     // index into ilTB, -1 for none
  void (TMainForm::*handler)();  // nullptr: the action only toggles its check mark
  bool checkable;
};

const TMainForm::ActionRow TMainForm::kActionRows[] = {
    {&TMainForm::aExport,
     "aExport",
     "Exportieren...",
     "File",
     {QKeySequence("Ctrl+S")},
     0,
     &TMainForm::aExportExecute,
     false},
    {&TMainForm::aExit,
     "aExit",
     "Beenden",
     "File",
     {QKeySequence("Ctrl+Q")},
     1,
     &TMainForm::aExitExecute,
     false},
    {&TMainForm::aCut,
     "aCut",
     "Ausschneiden",
     "Edit",
     {QKeySequence("Ctrl+X")},
     2,
     &TMainForm::aCutExecute,
     false},
    {&TMainForm::aCopy,
     "aCopy",
     "Kopieren",
     "Edit",
     {QKeySequence("Ctrl+C")},
     3,
     &TMainForm::aCopyExecute,
     false},
    {&TMainForm::aPaste,
     "aPaste",
     "Einfügen",
     "Edit",
     {QKeySequence("Ctrl+V")},
     4,
     &TMainForm::aPasteExecute,
     false},
    {&TMainForm::aSelectAll,
     "aSelectAll",
     "Alles markieren",
     "Edit",
     {QKeySequence("Ctrl+A")},
     -1,
     &TMainForm::aSelectAllExecute,
     false},
    {&TMainForm::aDelete,
     "aDelete",
     "Löschen",
     "Edit",
     {QKeySequence(Qt::Key_Delete)},
     5,
     &TMainForm::aDeleteExecute,
     false},
    {&TMainForm::aCalculate,
     "aCalculate",
     "Berechnen",
     "Control",
     {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
     7,
     &TMainForm::aCalculateExecute,
     false},
    {&TMainForm::aGetExpr,
     "aGetExpr",
     "Ausdruck übernehmen",
     "Control",
     {QKeySequence("Ctrl+Ins")},
     -1,
     &TMainForm::aGetExprExecute,
     false},
    {&TMainForm::aGetRes,
     "aGetRes",
     "Resultat übernehmen",
     "Control",
     {QKeySequence(Qt::Key_Insert)},
     -1,
     &TMainForm::aGetResExecute,
     false},
    {&TMainForm::aOpenCatalog,
     "aOpenCatalog",
     "Katalog öffnen",
     "Control",
     {QKeySequence("Ctrl+F1")},
     8,
     &TMainForm::aOpenCatalogExecute,
     false},
    {&TMainForm::aSaveWinPos,
     "aSaveWinPos",
     "Speichern: Fensterposition",
     "Options",
     {},
     -1,
     nullptr,
     true},
    {&TMainForm::aSaveWinSize,
     "aSaveWinSize",
     "Speichern: Fenstergrösse",
     "Options",
     {},
     -1,
     nullptr,
     true},
    {&TMainForm::aSaveList, "aSaveList", "Speichern: Liste", "Options", {}, -1, nullptr, true},
    {&TMainForm::aSaveExpr, "aSaveExpr", "Speichern: Ausdruck", "Options", {}, -1, nullptr, true},
    {&TMainForm::aSaveVars, "aSaveVars", "Speichern: Variablen", "Options", {}, -1, nullptr, true},
    {&TMainForm::aLoadLngDLL,
     "aLoadLngDLL",
     "Sprachmodul laden...",
     "Options",
     {},
     9,
     &TMainForm::aLoadLngDLLExecute,
     false},
    {&TMainForm::aHelp,
     "aHelp",
     "Hilfe",
     "Help",
     {QKeySequence(Qt::Key_F1)},
     10,
     &TMainForm::aHelpExecute,
     false},
    {&TMainForm::aHomepage,
     "aHomepage",
     "Homepage",
     "Help",
     {},
     -1,
     &TMainForm::aHomepageExecute,
     false},
    {&TMainForm::aEMail, "aEMail", "E-Mail", "Help", {}, -1, &TMainForm::aEMailExecute, false},
    {&TMainForm::aAbout, "aAbout", "Info...", "Help", {}, -1, &TMainForm::aAboutExecute, false},
    {&TMainForm::aManageVars,
     "aManageVars",
     "Variablen verwalten...",
     "Edit",
     {},
     6,
     &TMainForm::aManageVarsExecute,
     false},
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

// Tells when a screen reader starts or stops using the program.
class TAccessibilityWatch : public QObject, public QAccessible::ActivationObserver {
 public:
  explicit TAccessibilityWatch(std::function<void(bool)> changed) : changed_(std::move(changed)) {
    QAccessible::installActivationObserver(this);
  }
  ~TAccessibilityWatch() override { QAccessible::removeActivationObserver(this); }
  void accessibilityActiveChanged(bool active) override { changed_(active); }

 private:
  std::function<void(bool)> changed_;
};

// The application-wide message hook: every key of the program passes here
// first and still goes on to its target afterwards.
class TApplicationEvents : public QObject {
 public:
  TApplicationEvents(QObject* parent, std::function<void(QObject*, QKeyEvent*)> onKeyDown)
      : QObject(parent), onKeyDown_(std::move(onKeyDown)) {
    setObjectName("aeCatchEvents");
    qApp->installEventFilter(this);
  }
  ~TApplicationEvents() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) onKeyDown_(watched, static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  std::function<void(QObject*, QKeyEvent*)> onKeyDown_;
};

// Dialogs open centred over the main window. Qt centres a dialog's client
// area with a guessed frame, and a message box grows after it was placed.
// The dialog is centred again, first with the main window's frame as the
// guess, then, once it has been framed and paints, with its own frame.
class TDialogCentring : public QObject {
 public:
  explicit TDialogCentring(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {
    qApp->installEventFilter(this);
  }
  ~TDialogCentring() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Paint) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || !dialog->parentWidget() ||
        dialog->parentWidget()->window() != main_)
      return false;
    if (type == QEvent::Hide) {
      waiting_.remove(dialog);
    } else if (type == QEvent::Show) {
      waiting_.insert(dialog);
      Centre(dialog, Frame(main_));
      // A message box takes its final size in its own show handler, after this.
      QTimer::singleShot(0, dialog, [this, dialog] {
        if (dialog->isVisible()) Centre(dialog, Frame(main_));
      });
    } else if (waiting_.contains(dialog) && !Frame(dialog).isNull()) {
      waiting_.remove(dialog);
      Centre(dialog, Frame(dialog));
    }
    return false;
  }

 private:
  static QMargins Frame(const QWidget* window) {
    const QRect outer = window->frameGeometry(), client = window->geometry();
    return {client.left() - outer.left(), client.top() - outer.top(),
            outer.right() - client.right(), outer.bottom() - client.bottom()};
  }

  // Places the dialog's client so that, with the frame given, it is centred
  // on the main window's outer bounds, within the screen.
  void Centre(QWidget* dialog, const QMargins& frame) {
    QRect target = QRect(QPoint(), dialog->size()).marginsAdded(frame);
    target.moveCenter(main_->frameGeometry().center());
    if (const QScreen* screen = main_->screen()) {
      const QRect area = screen->availableGeometry();
      target.moveLeft(std::clamp(target.left(), area.left(),
                                 std::max(area.left(), area.right() + 1 - target.width())));
      target.moveTop(std::clamp(target.top(), area.top(),
                                std::max(area.top(), area.bottom() + 1 - target.height())));
    }
    const QRect client = target.marginsRemoved(frame);
    if (client != dialog->geometry()) dialog->setGeometry(client);
  }

  QWidget* main_;
  QSet<QObject*> waiting_;  // shown, not yet seen with a frame; only compared
};

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      settingsFile_(options_.SettingsFile.empty() ? DefaultSettingsFile() : options_.SettingsFile),
      calc_(*this) {
  setObjectName("MainForm");
  applicationTitle_ = qApp->property("applicationTitle").toString();
  calc_.Regional = options_.Regional ? *options_.Regional : SystemRegionalSettings();
  setWindowTitle("Korvane Taschenrechner");
  SetNormalBounds({192, 107, 429, 355});
  new TDialogCentring(this);
  QFont font("Verdana");
  font.setPixelSize(16);
  setFont(font);

  CreateControls();
  CreateActions();
  CreateMenus();
  CreateToolBar();
  SetUpAccessibility();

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
  // The list outlives this part of the object; its signals must not reach it.
  disconnect(lbList->model(), nullptr, this, nullptr);
}

void TMainForm::SetDialogs(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng) {
  manageVarsForm_ = manageVars;
  aboutForm_ = about;
  selLngDlg_ = selLng;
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

  lbList = new QListWidget(fldCtrls);
  lbList->setObjectName("lbList");
  lbList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbList->setUniformItemSizes(true);
  lbList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbList->installEventFilter(this);
  connect(lbList, &QListWidget::itemDoubleClicked, this,
          [this] { RunGuarded([this] { aGetExprExecute(); }); });
  // Entries added or removed: stepping through earlier input starts afresh,
  // as the indexes it went by no longer hold.
  const auto restartRecall = [this] { recallIndex_ = -1; };
  connect(lbList->model(), &QAbstractItemModel::rowsInserted, this, restartRecall);
  connect(lbList->model(), &QAbstractItemModel::rowsRemoved, this, restartRecall);
  connect(lbList->model(), &QAbstractItemModel::modelReset, this, restartRecall);

  imgTB = new QLabel(this);
  imgTB->setObjectName("imgTB");
  imgTB->hide();

  pmCat = new QMenu(this);
  pmCat->setObjectName("pmCat");
  BuildCatalog(
      pmCat, [this](QAction* item) { RunGuarded([this, item] { miCEulerClick(item); }); },
      [this](QAction* item) { RunGuarded([this, item] { miCCloseClick(item); }); });

  aeCatchEvents = new TApplicationEvents(
      this, [this](QObject* receiver, QKeyEvent* key) { aeCatchEventsMessage(receiver, key); });
}

void TMainForm::CreateActions() {
  for (const ActionRow& row : kActionRows) {
    auto* a = new QAction(QString::fromUtf8(row.caption), this);
    a->setObjectName(row.name);
    a->setProperty("category", row.category);
    a->setShortcuts(row.shortcuts);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setProperty("imageIndex", row.image);
    if (row.checkable) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (row.handler) {
      const auto handler = row.handler;
      connect(a, &QAction::triggered, this,
              [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }
    this->*row.field = a;
    alActions.append(a);
    addAction(a);  // shortcuts work wherever the focus is in the window
  }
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
  auto separator = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(name); };
  auto heading = [this](const char* name, const char* caption) {
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
  };

  QMenu* m = heading("hmFile", "&Datei");
  item(m, "Exportieren1", aExport);
  separator(m, "N1");
  item(m, "Beenden1", aExit);

  m = heading("hmEdit", "&Bearbeiten");
  item(m, "Ausschneiden1", aCut);
  item(m, "Kopieren1", aCopy);
  item(m, "Einfgen1", aPaste);
  separator(m, "N2");
  item(m, "Allesmarkieren1", aSelectAll);
  item(m, "Lschen1", aDelete);
  separator(m, "N3");
  item(m, "Variablenverwalten1", aManageVars);

  m = heading("hmControl", "&Steuerung");
  item(m, "Berechnen1", aCalculate);
  separator(m, "N4");
  item(m, "Ausdruckbernehmen1", aGetExpr);
  item(m, "Resultatbernehmen1", aGetRes);
  separator(m, "N5");
  item(m, "Katalogffnen1", aOpenCatalog);

  m = heading("hmOptions", "&Optionen");
  item(m, "SpeichernFensterposition1", aSaveWinPos);
  item(m, "SpeichernFenstergrsse1", aSaveWinSize);
  separator(m, "N7");
  item(m, "SpeichernListe1", aSaveList);
  item(m, "SpeichernAusdruck1", aSaveExpr);
  item(m, "SpeichernVariablen1", aSaveVars);
  separator(m, "N6");
  item(m, "Sprachmodulladen1", aLoadLngDLL);

  m = heading("hmHelp", "&?");
  item(m, "Hilfe1", aHelp);
  separator(m, "N9");
  item(m, "Homepage1", aHomepage);
  item(m, "EMail1", aEMail);
  separator(m, "N10");
  item(m, "Info1", aAbout);
}

void TMainForm::CreateToolBar() {
  tbMainTB = new QToolBar(this);
  tbMainTB->setObjectName("tbMainTB");
  tbMainTB->setMovable(false);
  tbMainTB->setFloatable(false);
  tbMainTB->setIconSize(QSize(22, 22));
  tbMainTB->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, tbMainTB);
  auto gap = [this] {
    auto* w = new QWidget(tbMainTB);
    w->setFixedSize(8, 28);
    tbMainTB->addWidget(w);
  };
  auto button = [this](QAction* a) {
    tbMainTB->addAction(a);
    if (QWidget* b = tbMainTB->widgetForAction(a)) {
      b->setFixedSize(29, 28);
      b->setFocusPolicy(Qt::NoFocus);
    }
  };
  button(aExport);
  gap();
  button(aCut);
  button(aCopy);
  button(aPaste);
  gap();
  button(aDelete);
  gap();
  button(aManageVars);
  button(aCalculate);
  button(aOpenCatalog);
  gap();
  button(aLoadLngDLL);
  button(aHelp);
  gap();
  button(aExit);
}

// ---------------------------------------------------------------- accessibility

// What a screen reader says: toolbar buttons and the catalog button by their
// action's caption, renamed with it when a language package translates the
// action; each row "expression = result"; each new result once, through a
// label of no size whose text changes (Qt has no announcement event here).
void TMainForm::SetUpAccessibility() {
  const auto nameAfter = [this](QWidget* widget, QAction* action) {
    const auto update = [widget, action] {
      widget->setAccessibleName(QString(action->text()).remove('&'));
    };
    update();
    connect(action, &QAction::changed, widget, update);
  };
  for (QAction* a : tbMainTB->actions())
    if (QWidget* button = tbMainTB->widgetForAction(a); button && !a->text().isEmpty())
      nameAfter(button, a);
  nameAfter(btnCatalog, aOpenCatalog);
  tbMainTB->setAccessibleName("Symbolleiste");
  ebExpression->setAccessibleName("Ausdruck");
  lbList->setAccessibleName("Verlauf");

  // Rows get their spoken text as they arrive, and all of them when a
  // screen reader comes later; without one, a long history loads as fast
  // as ever.
  screenReader_ = QAccessible::isActive();
  connect(lbList->model(), &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            if (screenReader_) DescribeRows(first, last);
          });
  accessibilityWatch_ = std::make_unique<TAccessibilityWatch>([this](bool active) {
    if (active && !screenReader_) DescribeRows(0, lbList->count() - 1);
    screenReader_ = active;
  });

  // Without an accessible name of its own, the label's text is its name,
  // and each new text is reported as a changed name.
  lblAnnounce = new QLabel(fldCtrls);
  lblAnnounce->setObjectName("lblAnnounce");
  lblAnnounce->setAccessibleDescription("Ergebnis");
  lblAnnounce->setGeometry(0, 0, 0, 0);
}

void TMainForm::DescribeRows(int first, int last) {
  // The list's change signals are held meanwhile: nothing visible changes.
  const QSignalBlocker quiet(lbList->model());
  for (int row = first; row <= last; ++row) {
    QListWidgetItem* item = lbList->item(row);
    item->setData(Qt::AccessibleTextRole, THistoryDelegate::AccessibleText(item->text()));
  }
}

void TMainForm::AnnounceEntry(const QString& entry) {
  lblAnnounce->setText(THistoryDelegate::AccessibleText(entry));
}

void TMainForm::BuildToolbarImages() {
  const QColor face = palette().color(QPalette::Button);
  ilTB = ToolbarIcons(face);
  imgTB->setPixmap(QPixmap(":/toolbar22.png"));
  for (QAction* a : alActions) {
    const int index = a->property("imageIndex").toInt();
    a->setIcon(index >= 0 && index < ilTB.size() ? ilTB[index] : QIcon());
  }
  // Menus show no images.
  for (QAction* a : alActions) a->setIconVisibleInMenu(false);
  if (tbMainTB) tbMainTB->update();
}

void TMainForm::ArrangeControls() {
  const int m = 8;
  const int w = fldCtrls->width(), hc = fldCtrls->height();
  const int eh = ebExpression->sizeHint().height();
  ebExpression->setGeometry(m, m, w - 2 * m - eh, eh);
  const int listTop = ebExpression->y() + eh + m;
  lbList->setGeometry(m, listTop, w - 2 * m, hc - listTop - m);
  btnCatalog->setGeometry(ebExpression->x() + ebExpression->width(), ebExpression->y(), eh, eh);
}

void TMainForm::UpdateActionHints() {
  for (QAction* a : alActions) a->setToolTip(a->text());
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitFrame();
  ArrangeControls();
  lbList->doItemsLayout();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A changed system palette: blend the icons on the new button colour.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
    if (tbMainTB) BuildToolbarImages();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitFrame();
  // Without a window manager, or with one that draws no frame, no frame
  // ever shows: the waiting maximized state is not kept waiting for long.
  if (maximizeWhenPlaced_)
    QTimer::singleShot(kPlaceTimeoutMs, this, [this] {
      if (!maximizeWhenPlaced_) return;
      maximizeWhenPlaced_ = false;
      setWindowState(windowState() | Qt::WindowMaximized);
    });
  if (!shown_) {
    shown_ = true;
    ArrangeControls();
    FormShow();
  }
}

// The first showing: the stored language package without its splash, or the
// language selection when no choice was ever stored; then the edit line.
void TMainForm::FormShow() {
  FLngForms = {this};
  if (manageVarsForm_) FLngForms.append(manageVarsForm_);
  FLngExclude.clear();
  if (settingsUnreadable_) {
    // Said at start already; asking for a language would store the answer
    // over the file.
  } else if (const std::optional<std::string> stored = ReadLangPack(settingsFile_)) {
    if (QFileInfo(QString::fromStdString(*stored)).isFile()) {
      // The hints keep the captions of window creation.
      LoadLngPack(*stored, FLngForms, FLngExclude, LngPackInfo, false, calc_.MessageTable,
                  options_.LngLoad);
      LngLoaded = true;
    }
  } else {
    RunGuarded([this] { aLoadLngDLLExecute(); });
  }
  ebExpression->setFocus();
  // The restored expression is selected whole, as after a calculation: the
  // first key typed replaces it and Enter repeats it.
  ebExpression->selectAll();
}

void TMainForm::aLoadLngDLLExecute() {
  if (!selLngDlg_) return;
  std::string fileName = ReadLangPack(settingsFile_).value_or(std::string());
  if (!selLngDlg_->Execute(fileName)) return;  // cancelled: nothing stored
  if (QFileInfo(QString::fromStdString(fileName)).isFile()) {
    // The loader reports its own failures; the choice is kept either way.
    LoadLngPack(fileName, FLngForms, FLngExclude, LngPackInfo, true, calc_.MessageTable,
                options_.LngLoad);
    StoreLangPack(settingsFile_, fileName);
    LngLoaded = true;
    UpdateActionHints();
  } else {
    StoreLangPack(settingsFile_, "");
    if (LngLoaded)
      ShowInformation(
          QString::fromStdString(calc_.MessageTable.GetMessageText("LngLoadedRestart")));
  }
}

void TMainForm::ShowInformation(const QString& message) {
  if (options_.ShowInformation) {
    options_.ShowInformation(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Information, "Information", message, QMessageBox::Ok, this);
  box.exec();
}

bool TMainForm::IsActionShortcut(const QKeyEvent* event) const {
  // Ins and Del on the keypad carry the keypad flag; the shortcut map falls
  // back to the plain key for them, and so must this test.
  const QKeyCombination key = event->keyCombination();
  const QKeySequence pressed(key);
  const QKeySequence plain(
      QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key()));
  for (QAction* a : alActions)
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
  if (receiver == ebExpression) {
    switch (key->key()) {
      case Qt::Key_Down:
        lbList->setFocus();
        if (lbList->count() > 0) {
          lbList->clearSelection();
          lbList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        }
        break;
      case Qt::Key_Up:
      case Qt::Key_PageUp:
        RecallInput(+1);
        break;
      case Qt::Key_PageDown:
        RecallInput(-1);
        break;
      default:
        break;
    }
  } else if (receiver == lbList && key->key() == Qt::Key_Up && lbList->currentRow() == 0) {
    lbList->clearSelection();
    ebExpression->setFocus();
  }
}

// Steps through the input typed before (the history's expressions, newest
// first); stepping back past the newest brings the unfinished line back.
void TMainForm::RecallInput(int step) {
  const int target = recallIndex_ + step;
  if (target < -1 || target >= lbList->count()) return;
  if (recallIndex_ == -1) recallDraft_ = ebExpression->text();
  recallIndex_ = target;
  ebExpression->setText(target == -1 ? recallDraft_
                                     : QString::fromStdString(EntryExpression(
                                           lbList->item(target)->text().toStdString())));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The panel's size follows the window after the layout ran.
  if (watched == fldCtrls && event->type() == QEvent::Resize) {
    ArrangeControls();
    lbList->doItemsLayout();  // and the list is drawn anew
  }
  // QLineEdit drops its selection when the focus goes elsewhere; the edit
  // line keeps it, so that an entry taken from the list replaces it and
  // typing after a visit to the list replaces the line as before.
  if (watched == ebExpression && event->type() == QEvent::FocusOut) KeepEditSelection();
  // The edit actions follow whichever of the two last had the focus; the
  // menu bar (Alt, or a menu closed with Esc), the toolbar or a popup taking
  // it in between must not turn them onto the list.
  if ((watched == ebExpression || watched == lbList) &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    editChosen_ = watched == ebExpression;
  if (watched == ebExpression && event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A click sets the caret itself, and Tab selects all.
    if (reason != Qt::MouseFocusReason && reason != Qt::TabFocusReason &&
        reason != Qt::BacktabFocusReason)
      RestoreEditSelection();
    keptSelStart_ = -1;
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
    ShowError("Zu wenig Arbeitsspeicher");
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void TMainForm::ShowError(const QString& message) {
  if (options_.ShowError) {
    options_.ShowError(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, "Fehler", message, QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.exec();
}

// ---------------------------------------------------------------- calculating

void TMainForm::InsertEntry(const std::string& entry) {
  // Entries below keep their selection; the new one is not selected.
  lbList->insertItem(0, QString::fromStdString(entry));
}

void TMainForm::aCalculateExecute() {
  const std::optional<TEntryParts> parts = calc_.Calculate(ebExpression->text().toStdString());
  if (!parts) return;
  InsertEntry(MakeEntry(*parts));
  AnnounceEntry(lbList->item(0)->text());
  ebExpression->setFocus();
  ebExpression->selectAll();
}

std::vector<std::string> TMainForm::HistoryEntries() const {
  std::vector<std::string> entries;
  entries.reserve(static_cast<size_t>(lbList->count()));
  for (int i = 0; i < lbList->count(); ++i)
    entries.push_back(lbList->item(i)->text().toStdString());
  return entries;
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

// ---------------------------------------------------------------- export and exit

void TMainForm::aExportExecute() {
  QString name;
  if (options_.AskExportFile) {
    name = options_.AskExportFile(this, lastExportName_);
  } else {
    QFileDialog dialog(this);
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (!lastExportName_.isEmpty()) dialog.selectFile(lastExportName_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      name = dialog.selectedFiles().first();
  }
  if (name.isEmpty()) return;
  lastExportName_ = name;
  ExportToFile(name.toStdString(), HistoryEntries(), calc_.Vars, calc_.Regional.DecimalSeparator);
}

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
             this, "Warnung",
             "Die Einstellungen konnten nicht gespeichert werden.\nTrotzdem beenden?",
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

// ---------------------------------------------------------------- edit actions

// ---------------------------------------------------------------- history editing

void TMainForm::KeepEditSelection() {
  keptSelStart_ = -1;
  if (!ebExpression->hasSelectedText()) return;
  keptSelStart_ = ebExpression->selectionStart();
  keptSelLength_ = ebExpression->selectionLength();
  if (ebExpression->cursorPosition() == keptSelStart_) keptSelLength_ = -keptSelLength_;
  keptSelLine_ = ebExpression->text();
}

void TMainForm::RestoreEditSelection() {
  if (keptSelStart_ < 0 || ebExpression->hasSelectedText() || ebExpression->text() != keptSelLine_)
    return;
  if (keptSelLength_ < 0)
    ebExpression->setSelection(keptSelStart_ - keptSelLength_, keptSelLength_);
  else
    ebExpression->setSelection(keptSelStart_, keptSelLength_);
}

void TMainForm::InsertAtCaret(const QString& text) {
  if (!ebExpression->hasFocus()) RestoreEditSelection();
  ebExpression->insert(text);  // replaces the selection, caret behind the text
  ebExpression->setFocus();
  ebExpression->deselect();
}

// The entry aGetExpr and aGetRes take: the focused one when any is
// selected, else the newest; -1 for an empty list.
int TMainForm::ChosenEntry() const {
  if (lbList->count() == 0) return -1;
  if (lbList->selectionModel()->hasSelection() && lbList->currentRow() >= 0)
    return lbList->currentRow();
  return 0;
}

void TMainForm::aGetExprExecute() {
  const int i = ChosenEntry();
  if (i < 0) return;
  const std::string entry = lbList->item(i)->text().toStdString();
  InsertAtCaret("(" + QString::fromStdString(EntryExpression(entry)) + ")");
}

void TMainForm::aGetResExecute() {
  const int i = ChosenEntry();
  if (i < 0) return;
  InsertAtCaret(QString::fromStdString(EntryResult(lbList->item(i)->text().toStdString())));
}

std::vector<int> TMainForm::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : lbList->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TMainForm::CopyEntries() {
  std::vector<std::string> entries;
  for (int row : SelectedRows()) entries.push_back(lbList->item(row)->text().toStdString());
  auto* mime = new QMimeData;
  mime->setText(QString::fromStdString(BuildClipboardText(entries)));
  mime->setHtml(QString::fromStdString(BuildClipboardHtml(entries)));
  QGuiApplication::clipboard()->setMimeData(mime);
}

void TMainForm::PasteEntries() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText()) return;
  const auto entries = ParseClipboardText(mime->text().toStdString());
  if (!entries) return;  // not ours: ignored without a word
  const std::vector<int> selected = SelectedRows();
  const int at = selected.empty() ? 0 : selected.front();
  QStringList items;
  for (const std::string& e : *entries) items.append(QString::fromStdString(e));
  lbList->insertItems(at, items);
}

void TMainForm::DeleteSelectedEntries() {
  const std::vector<int> selected = SelectedRows();
  const int focused = selected.empty() ? -1 : lbList->currentRow();
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) delete lbList->takeItem(*it);
  lbList->clearSelection();
  const int select = SelectionAfterDelete(focused, lbList->count());
  if (select >= 0) lbList->setCurrentRow(select, QItemSelectionModel::ClearAndSelect);
}

// The edit actions work on the edit line or the history list, whichever of
// the two last had the focus.
bool TMainForm::EditLineChosen() const {
  const QWidget* focused = focusWidget();
  if (focused == ebExpression) return true;
  if (focused == lbList) return false;
  return editChosen_;
}

// Gives the chosen control the focus back (from the menu bar, say), with the
// edit line's selection as it was, so that the action and the keys after it
// work there.
void TMainForm::FocusChosen(bool editLine) {
  QWidget* target = editLine ? static_cast<QWidget*>(ebExpression) : lbList;
  if (target->hasFocus()) return;
  if (editLine) RestoreEditSelection();
  if (!QApplication::activePopupWidget()) target->setFocus(Qt::OtherFocusReason);
}

void TMainForm::aCutExecute() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine) {
    ebExpression->cut();
    return;
  }
  CopyEntries();
  const std::vector<int> selected = SelectedRows();
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) delete lbList->takeItem(*it);
  lbList->clearSelection();
}

void TMainForm::aCopyExecute() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine)
    ebExpression->copy();
  else
    CopyEntries();
}

void TMainForm::aPasteExecute() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine)
    ebExpression->paste();
  else
    PasteEntries();
}

void TMainForm::aSelectAllExecute() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine)
    ebExpression->selectAll();
  else
    lbList->selectAll();
}

void TMainForm::aDeleteExecute() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine) {
    // The selection, or the character behind the caret; the caret stays.
    ebExpression->del();
    ebExpression->deselect();
  } else {
    DeleteSelectedEntries();
  }
}

// ---------------------------------------------------------------- catalog

void TMainForm::aOpenCatalogExecute() {
  // At the catalog button's top-right corner.
  pmCat->popup(btnCatalog->mapToGlobal(QPoint(btnCatalog->width(), 0)));
}

void TMainForm::miCEulerClick(QAction* item) {
  if (!item) return;
  InsertAtCaret(CatalogInsertText(item));
}

void TMainForm::miCCloseClick(QAction* item) {
  if (!item) return;
  // The command replaces the line, ready for its argument.
  ebExpression->setText(CatalogInsertText(item));
  ebExpression->setCursorPosition(ebExpression->text().size());
  ebExpression->deselect();
  ebExpression->setFocus();
}

void TMainForm::aHelpExecute() {
  if (aboutForm_) aboutForm_->OpenHelp();
}
void TMainForm::aHomepageExecute() {
  if (aboutForm_) aboutForm_->OpenHomepage();
}
void TMainForm::aEMailExecute() {
  if (aboutForm_) aboutForm_->OpenEMail();
}
void TMainForm::aAboutExecute() {
  if (aboutForm_) aboutForm_->Execute();
}
// The array is purged first, so the dialog lists what the engine holds.
void TMainForm::aManageVarsExecute() {
  if (manageVarsForm_) manageVarsForm_->Execute(calc_);
}

// ---------------------------------------------------------------- settings

void TMainForm::LoadSettings() {
  if (SettingsFileUnreadable(settingsFile_)) {
    // Its content is unknown: an empty start that saved at exit would
    // replace whatever the user had there.
    settingsUnreadable_ = true;
    ShowError(QString::fromStdString(UnreadableSettingsMessage(settingsFile_)));
    return;
  }
  // A refused variable name stops the load: the error is shown and the
  // window opens with what was read until then.
  RunGuarded([this] { ::LoadSettings(settingsFile_, *this, calc_); });
  QList<QRect> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    screens.append(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) screens.append(screen->availableGeometry());
  const QRect bounds = NormalBounds();
  const QRect placed = PlaceOnScreens(bounds, screens);
  if (placed != bounds) SetNormalBounds(placed);
}

void TMainForm::SaveSettings(int selector) {
  ::SaveSettings(settingsFile_, selector, *this, calc_);
}

void TMainForm::SaveOnExit() {
  if (settingsUnreadable_) return;  // left untouched, as said at start
  SaveSettingsAtExit(settingsFile_, *this, calc_);
}

void TMainForm::EndSession() {
  SaveQuietly();
  exitConfirmed_ = true;
  close();
}

bool TMainForm::SaveQuietly() {
  // Nobody may be there to answer a question: a failure is one line on
  // standard error, and the session ends anyway.
  try {
    SaveOnExit();
    return true;
  } catch (const Exception& e) {
    std::fprintf(stderr, "KVCalc: %s\n", e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KVCalc: %s\n", e.what());
  }
  return false;
}

QAction* TMainForm::OptionAction(SaveOption option) const {
  switch (option) {
    case SaveOption::WinPos:
      return aSaveWinPos;
    case SaveOption::WinSize:
      return aSaveWinSize;
    case SaveOption::Vars:
      return aSaveVars;
    case SaveOption::Expr:
      return aSaveExpr;
    default:
      return aSaveList;
  }
}

bool TMainForm::OptionChecked(SaveOption option) const {
  return OptionAction(option)->isChecked();
}
void TMainForm::SetOptionChecked(SaveOption option, bool checked) {
  OptionAction(option)->setChecked(checked);
}

int ClampBound(int value) {
  return std::clamp(value, -kBoundsLimit, kBoundsLimit);
}

QRect PlaceOnScreens(const QRect& bounds, const QList<QRect>& screens) {
  if (screens.isEmpty()) return bounds;
  // The screen that shows most of the window, or the primary one.
  QRect area = screens.first();
  bool visible = false;
  qint64 best = 0;
  for (const QRect& screen : screens) {
    const QRect seen = bounds.intersected(screen);
    if (seen.width() < std::min(kMinVisible, bounds.width()) ||
        seen.height() < std::min(kMinVisible, bounds.height()))
      continue;
    const qint64 size = qint64(seen.width()) * seen.height();
    if (!visible || size > best) area = screen, best = size, visible = true;
  }
  QRect placed = bounds;
  placed.setWidth(std::min(bounds.width(), area.width()));
  placed.setHeight(std::min(bounds.height(), area.height()));
  if (!visible)
    placed.moveTopLeft({std::clamp(placed.x(), area.left(), area.right() + 1 - placed.width()),
                        std::clamp(placed.y(), area.top(), area.bottom() + 1 - placed.height())});
  return placed;
}

// Qt's position of a top-level window is its frame's; its size is the
// client's. The settings file keeps outer bounds, so the frame is added.
QRect TMainForm::NormalBounds() const {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
    return normalBounds_;
  if (wantedBounds_ && size() == wantedClientSize_) return *wantedBounds_;
  return frameGeometry();
}

void TMainForm::SetNormalBounds(const QRect& bounds) {
  normalBounds_ = bounds;
  placeAttempts_ = 0;
  PlaceFrame(bounds);
}

// Asks for outer bounds with the frame Qt knows now; until the window manager
// has framed the window that frame is wrong (none), so the bounds stay wanted
// and are asked for again once the frame is known.
void TMainForm::PlaceFrame(const QRect& bounds) {
  const QSize frame = frameGeometry().size() - size();
  move(bounds.topLeft());
  resize(bounds.size() - frame);
  wantedBounds_ = bounds;
  wantedClientSize_ = size();
}

void TMainForm::FitFrame() {
  if (!isVisible() || windowState() != Qt::WindowNoState) return;
  if (wantedBounds_) {
    const bool framed = frameGeometry().size() != size();
    const QPoint asked = wantedBounds_->topLeft();
    if (size() != wantedClientSize_ ||
        (frameGeometry().topLeft() != asked && geometry().topLeft() != asked)) {
      wantedBounds_.reset();  // moved or sized since, by the user or the window manager
    } else if (framed && frameGeometry() == *wantedBounds_) {
      wantedBounds_.reset();
    } else if (framed) {
      // A window manager that keeps its own idea is not fought for long.
      if (++placeAttempts_ > kPlaceAttempts) {
        wantedBounds_.reset();
      } else {
        PlaceFrame(*wantedBounds_);
        return;
      }
    }
  }
  normalBounds_ = NormalBounds();
  // Maximized only now: the window manager keeps the framed normal bounds
  // to restore, not a guess made before the frame was known.
  if (maximizeWhenPlaced_ && !wantedBounds_ && frameGeometry().size() != size()) {
    maximizeWhenPlaced_ = false;
    setWindowState(windowState() | Qt::WindowMaximized);
  }
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitFrame();
}

int TMainForm::Left() const {
  return NormalBounds().x();
}
int TMainForm::Top() const {
  return NormalBounds().y();
}
int TMainForm::Width() const {
  return NormalBounds().width();
}
int TMainForm::Height() const {
  return NormalBounds().height();
}
bool TMainForm::Maximized() const {
  return isMaximized() || maximizeWhenPlaced_;
}
void TMainForm::SetLeft(int left) {
  SetNormalBounds(NormalBounds().translated(ClampBound(left) - Left(), 0));
}
void TMainForm::SetTop(int top) {
  SetNormalBounds(NormalBounds().translated(0, ClampBound(top) - Top()));
}
void TMainForm::SetWidth(int w) {
  QRect r = NormalBounds();
  r.setWidth(std::clamp(w, kMinVisible, kBoundsLimit));
  SetNormalBounds(r);
}
void TMainForm::SetHeight(int h) {
  QRect r = NormalBounds();
  r.setHeight(std::clamp(h, kMinVisible, kBoundsLimit));
  SetNormalBounds(r);
}
void TMainForm::SetMaximized(bool maximized) {
  // Before the window is framed and placed the maximized state waits.
  maximizeWhenPlaced_ = maximized && !isVisible();
  if (maximized && maximizeWhenPlaced_) return;
  setWindowState(maximized ? (windowState() | Qt::WindowMaximized)
                           : (windowState() & ~Qt::WindowMaximized));
}

std::string TMainForm::EditText() const {
  return ebExpression->text().toStdString();
}
void TMainForm::SetEditText(const std::string& text) {
  ebExpression->setText(QString::fromStdString(text));
}

void TMainForm::AppendHistoryEntries(std::vector<std::string> entries) {
  QStringList items;
  items.reserve(static_cast<qsizetype>(entries.size()));
  for (const std::string& e : entries) items.append(QString::fromStdString(e));
  lbList->addItems(items);
}
