// What a screen reader gets from the main window: the names of toolbar
// buttons, menu items and controls (following a translation), each row's
// "expression = result", and the announcement of a new result; in every
// window, a name for each control that takes the focus. First through Qt's own
// accessibility interfaces in this process; then the way a screen reader
// really sees it, over AT-SPI from another process under Xvfb (skipped where
// Xvfb, dbus-run-session, the AT-SPI bus or python3-pyatspi are missing).
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <csignal>
#include <map>

#include "AtSpiSupport.h"
#include "GuiTestSupport.h"
#include "PlotWidget.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_calc_PlotForm.h"

void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

QString E(const QString& expression, const QString& result) {
  return expression + QChar(0xA4) + result;
}

// The name a screen reader reads for a widget.
QString AccessibleName(QObject* object) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
  return a ? a->text(QAccessible::Name) : QString("<none>");
}

// The names of the list's rows, as its accessible children give them.
QStringList RowNames(QListView* list) {
  QStringList names;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
  if (!a) return {"<no interface>"};
  for (int i = 0; i < a->childCount(); ++i)
    if (QAccessibleInterface* child = a->child(i); child && child->role() == QAccessible::ListItem)
      names << child->text(QAccessible::Name);
  return names;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TMainFormOptions o;
    o.SettingsFile = dir_.filePath("KVCalc.INI").toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [](QWidget*, const QString&) {};
    o.AskQuitWithoutSaving = [](QWidget*) { return true; };
    form_ = std::make_unique<TMainForm>(std::move(o));
    form_->show();
  }
  void TearDown() override {
    form_.reset();
    QAccessible::setActive(false);
  }

  QTemporaryDir dir_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(AccessibilityTest, ToolbarButtonsAndControlsAreNamedAfterTheirActionsAlsoTranslated) {
  auto* toolbar = form_->findChild<QToolBar*>("tbMainTB");
  ASSERT_TRUE(toolbar);
  QStringList names;
  for (QAction* a : toolbar->actions())
    if (!a->text().isEmpty()) names << AccessibleName(toolbar->widgetForAction(a));
  EXPECT_EQ(names, QStringList({"Exportieren...", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
                                "Variablen verwalten...", "Berechnen", "Katalog öffnen",
                                "Sprachmodul laden...", "Hilfe", "Beenden", "Zeichnen..."}));
  const Parts ui(*form_);
  EXPECT_EQ(AccessibleName(ui.button), "Katalog öffnen");
  EXPECT_EQ(AccessibleName(ui.edit), "Ausdruck");
  EXPECT_EQ(AccessibleName(ui.list), "Verlauf");

  // A language package renames the actions; the names follow.
  Action(*form_, "aCopy")->setText("Copy");
  Action(*form_, "aOpenCatalog")->setText("Open catalog");
  EXPECT_EQ(AccessibleName(toolbar->widgetForAction(Action(*form_, "aCopy"))), "Copy");
  EXPECT_EQ(AccessibleName(ui.button), "Open catalog");
}

// Each row's spoken text, as the list's items hold it.
QStringList RowTexts(QListView* list) {
  QStringList texts;
  for (int i = 0; i < Count(list); ++i)
    texts << Row(list, i).data(Qt::AccessibleTextRole).toString();
  return texts;
}

TEST_F(AccessibilityTest, RowsSayExpressionEqualsResultAlsoWhenTheReaderComesLater) {
  const Parts ui(*form_);
  AppendEntries(*form_,
                {E("1+2", "3").toStdString(), E("1/0", "ERROR: Division durch 0").toStdString()});
  // The model says a row's text when asked, so a long history loads without
  // that work, and a reader that starts later hears every row.
  EXPECT_EQ(RowTexts(ui.list), QStringList({"1+2 = 3", "1/0 = ERROR: Division durch 0"}));
  QAccessible::setActive(true);  // a screen reader starts after the history was loaded
  EXPECT_EQ(RowTexts(ui.list), QStringList({"1+2 = 3", "1/0 = ERROR: Division durch 0"}));

  ui.edit->setText("6*7");
  Action(*form_, "aCalculate")->trigger();
  const QStringList expected{"6*7 = 42", "1+2 = 3", "1/0 = ERROR: Division durch 0"};
  EXPECT_EQ(RowTexts(ui.list), expected);
  EXPECT_EQ(RowNames(ui.list), expected);  // what the list's accessible rows say
}

TEST_F(AccessibilityTest, EachNewResultIsAnnouncedByALabelThatTakesNoRoom) {
  const Parts ui(*form_);
  auto* live = form_->findChild<QLabel*>("lblAnnounce");
  ASSERT_TRUE(live);
  // In the tree a screen reader walks, but invisible on the screen.
  EXPECT_TRUE(live->isVisible());
  EXPECT_TRUE(live->size().isEmpty());
  const struct {
    const char *input, *announced;
  } cases[] = {
      {"1+2", "1+2 = 3"},
      {"1/0", "1/0 = ERROR: Division durch 0"},
      {"$title x", "$title x = Done"},
  };
  for (const auto& c : cases) {
    ui.edit->setText(c.input);
    Action(*form_, "aCalculate")->trigger();
    // The label has no name of its own: its text is what is read, and a
    // new text is reported to the reader as a changed name.
    EXPECT_EQ(AccessibleName(live), c.announced);
    EXPECT_TRUE(live->accessibleName().isEmpty());
  }
}

// The controls under node that take the focus and have no name, as
// "objectName (role)". Item views count as one control: their rows are data.
void CollectNameless(QAccessibleInterface* node, QStringList& out, int depth = 0) {
  if (!node || depth > 40) return;
  const QAccessible::State state = node->state();
  if (state.focusable && !state.invisible && node->text(QAccessible::Name).trimmed().isEmpty())
    out << QString("%1 (%2)")
               .arg(node->object() ? node->object()->objectName() : QString("?"))
               .arg(node->role());
  const QAccessible::Role role = node->role();
  if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree) return;
  for (int i = 0; i < node->childCount(); ++i) CollectNameless(node->child(i), out, depth + 1);
}

TEST_F(AccessibilityTest, EveryFocusableControlOfEveryWindowHasAName) {
  TManageVarsForm vars;
  vars.show();
  Action(*form_, "aPlot")->trigger();
  TPlotForm* plot = form_->PlotForm();
  ASSERT_TRUE(plot && plot->isVisible());
  for (QWidget* window : {static_cast<QWidget*>(form_.get()), static_cast<QWidget*>(&vars),
                          static_cast<QWidget*>(plot)}) {
    SCOPED_TRACE(window->objectName().toStdString());
    QStringList nameless;
    CollectNameless(QAccessible::queryAccessibleInterface(window), nameless);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(", ").toStdString();
  }
  EXPECT_EQ(AccessibleName(vars.vleVars), "Variablen");
  EXPECT_EQ(AccessibleName(plot->findChild<QWidget*>("lbLegend")), "Kurven");
  EXPECT_EQ(AccessibleName(plot->Plot()), "Zeichnung");
}

// Each item of the menu bar's menus by name: what a reader says for it.
std::map<QString, QAccessibleInterface*> MenuItems(QMenuBar* bar) {
  std::map<QString, QAccessibleInterface*> items;
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(bar);
  for (int i = 0; top && i < top->childCount(); ++i) {
    QAccessibleInterface* heading = top->child(i);
    items[heading->object()->objectName()] = heading;
    QAccessibleInterface* menu = heading->child(0);
    for (int k = 0; menu && k < menu->childCount(); ++k)
      if (QAccessibleInterface* item = menu->child(k); item->role() == QAccessible::MenuItem)
        items[item->object()->objectName()] = item;
  }
  return items;
}

TEST_F(AccessibilityTest, MenuItemsSayTheirCaptionWithTheShortcutApart) {
  auto items = MenuItems(form_->menuBar());
  ASSERT_GT(items.size(), 30u);
  const QString exportKeys =
      Action(*form_, "aExport")->shortcut().toString(QKeySequence::NativeText);
  ASSERT_FALSE(exportKeys.isEmpty());
  const struct {
    const char *item, *name;
    QString accelerator;
  } cases[] = {
      {"Exportieren1", "Exportieren...", exportKeys},
      {"Beenden1", "Beenden",
       Action(*form_, "aExit")->shortcut().toString(QKeySequence::NativeText)},
      {"Variablenverwalten1", "Variablen verwalten...", ""},
      {"hmFile", "Datei", QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(items.count(c.item));
    EXPECT_EQ(items[c.item]->text(QAccessible::Name), c.name);
    EXPECT_EQ(items[c.item]->text(QAccessible::Accelerator), c.accelerator);
  }
  // The menu still shows caption and shortcut, and no item reads the tab.
  auto* exportItem = form_->menuBar()->findChild<QAction*>("Exportieren1");
  ASSERT_TRUE(exportItem);
  EXPECT_EQ(exportItem->text(), "Exportieren...\t" + exportKeys);
  for (const auto& [name, item] : items)
    EXPECT_FALSE(item->text(QAccessible::Name).contains('\t')) << name.toStdString();
  EXPECT_TRUE(items["WinkelinGrad1"]->state().checkable);

  // A translated caption is read as it is shown.
  Action(*form_, "aExport")->setText("Export...");
  EXPECT_EQ(items["Exportieren1"]->text(QAccessible::Name), "Export...");
  EXPECT_EQ(items["Exportieren1"]->text(QAccessible::Accelerator), exportKeys);
}

// ------------------------------------------------------------ over AT-SPI

#ifdef KV_CALC_BIN

// Started inside a private session bus: runs the program with accessibility
// on, and prints what AT-SPI shows of it, one "KIND<TAB>text" line each:
// the toolbar's buttons, the history rows, the status line's preview of
// "6*7" put into the edit line and its angle unit, and after "Berechnen" is
// pressed through AT-SPI, the rows again, the announcement and the hint the
// preview gives for ARCSIN.
const char* const kReader = R"PY(
import os, subprocess, sys, time
import pyatspi

exe, display = sys.argv[1], sys.argv[2]
env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
env.pop("WAYLAND_DISPLAY", None)
program = subprocess.Popen([exe], env=env, cwd=os.path.dirname(exe))

def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []

def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)

def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""

def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is not None and app.get_process_id() == program.pid:
                return app
        except Exception:
            pass

def report(kind, app):
    nodes = list(walk(app))
    if kind == "TOOLBAR":
        for bar in (n for n in nodes if role(n) == "tool bar"):
            for button in walk(bar):
                if role(button) in ("push button", "toggle button"):
                    print("TOOLBAR\t" + button.name, flush=True)
    if kind == "ROW":
        for lst in (n for n in nodes if role(n) == "list" and n.name == "Verlauf"):
            for item in children(lst):
                if role(item) == "list item":
                    print("ROW\t" + item.name, flush=True)
    if kind in ("PREVIEW", "HINT"):
        for n in nodes:
            try:
                if role(n) == "label" and n.name == "Vorschau":
                    print(kind + "\t" + n.description, flush=True)
            except Exception:
                pass
    if kind == "STATUS":
        for bar in (n for n in nodes if role(n) == "status bar"):
            for button in walk(bar):
                try:
                    if role(button) == "push button" and \
                            button.getState().contains(pyatspi.STATE_SHOWING):
                        print("STATUS\t" + button.name, flush=True)
                except Exception:
                    pass
    if kind == "LIVE":
        for n in nodes:
            try:
                if role(n) == "label" and n.description == "Ergebnis":
                    print("LIVE\t" + n.name, flush=True)
            except Exception:
                pass

def wait_for_preview(app, start=""):
    deadline = time.time() + 30
    while time.time() < deadline:
        for n in walk(app):
            try:
                if role(n) == "label" and n.name == "Vorschau" and n.description and \
                        n.description.startswith(start):
                    return
            except Exception:
                pass
        time.sleep(0.3)

try:
    app, deadline = None, time.time() + 60
    while time.time() < deadline:
        app = application()
        if app is not None and any(role(n) == "list item" for n in walk(app)):
            break
        time.sleep(0.3)
    else:
        print("ERROR\tthe program never appeared on the accessibility bus", flush=True)
        sys.exit(1)
    report("TOOLBAR", app)
    report("ROW", app)
    nodes = list(walk(app))
    edit = next(n for n in nodes if role(n) == "text" and n.name == "Ausdruck")
    edit.queryEditableText().setTextContents("6*7")
    wait_for_preview(app)
    report("PREVIEW", app)
    report("STATUS", app)
    calculate = next(n for n in nodes if role(n) == "push button" and n.name == "Berechnen")
    calculate.queryAction().doAction(0)
    deadline = time.time() + 30
    while time.time() < deadline:
        lst = next(n for n in walk(app) if role(n) == "list" and n.name == "Verlauf")
        if lst.childCount >= 3:
            break
        time.sleep(0.3)
    time.sleep(0.5)
    print("AFTER", flush=True)
    report("ROW", app)
    report("LIVE", app)
    edit.queryEditableText().setTextContents("ARCSIN(0,5)")
    wait_for_preview(app, "ARCSIN")
    report("HINT", app)
finally:
    program.kill()
    program.wait()
)PY";

// The plot window as a screen reader meets it: "Zeichnen..." pressed
// through AT-SPI with SIN(X) in the edit line, then one line each:
// "CHART<TAB>name<TAB>description" of the drawing, "NAMELESS<TAB>role" for
// a focusable control without a name, after Right typed on the focused
// drawing every "ANNOUNCED<TAB>name" the drawing reported as its new name
// and "NAME<TAB>name" read afterwards, and "CLOSED" once Esc closed the
// window.
const char* const kPlotReader = R"PY(
import os, subprocess, sys, time
import pyatspi
from gi.repository import GLib

exe, display = sys.argv[1], sys.argv[2]
env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
env.pop("WAYLAND_DISPLAY", None)
program = subprocess.Popen([exe], env=env, cwd=os.path.dirname(exe))

def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []

def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    if role(node) in ("list", "table", "tree table"):
        return
    for child in children(node):
        yield from walk(child, depth + 1)

def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""

def has(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False

def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is not None and app.get_process_id() == program.pid:
                return app
        except Exception:
            pass

def pump(seconds):
    context, end = GLib.MainContext.default(), time.time() + seconds
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)

def key(name):
    subprocess.run(["xdotool", "key", name], env=dict(os.environ, DISPLAY=display), check=True)

def plot_window(app):
    for window in children(app):
        if role(window) == "frame" and window.name == "Zeichnen" and has(window, pyatspi.STATE_SHOWING):
            return window

announced = []
def on_name(event):
    if role(event.source) == "chart":
        announced.append(event.source.name)

try:
    app, deadline = None, time.time() + 60
    while time.time() < deadline:
        app = application()
        if app is not None and any(role(n) == "text" for n in walk(app)):
            break
        time.sleep(0.3)
    else:
        print("ERROR\tthe program never appeared on the accessibility bus", flush=True)
        sys.exit(1)
    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    nodes = list(walk(app))
    edit = next(n for n in nodes if role(n) == "text" and n.name == "Ausdruck")
    edit.queryEditableText().setTextContents("SIN(X)")
    plot = next(n for n in nodes if role(n) == "push button" and n.name == "Zeichnen...")
    plot.queryAction().doAction(0)
    window, deadline = None, time.time() + 30
    while window is None and time.time() < deadline:
        pump(0.3)
        window = plot_window(app)
    if window is None:
        print("ERROR\tno plot window", flush=True)
        sys.exit(1)
    chart = next(n for n in walk(window) if role(n) == "chart")
    print("CHART\t%s\t%s" % (chart.name, chart.description), flush=True)
    for n in walk(window):
        if has(n, pyatspi.STATE_FOCUSABLE) and has(n, pyatspi.STATE_SHOWING) and not n.name.strip():
            print("NAMELESS\t" + role(n), flush=True)
    chart.queryComponent().grabFocus()
    deadline = time.time() + 10
    while not has(chart, pyatspi.STATE_FOCUSED) and time.time() < deadline:
        pump(0.2)
    pump(0.5)
    key("Right")
    deadline = time.time() + 10
    while not announced and time.time() < deadline:
        pump(0.2)
    pump(0.3)
    for name in announced:
        print("ANNOUNCED\t" + name, flush=True)
    print("NAME\t" + chart.name, flush=True)
    key("Escape")
    deadline = time.time() + 10
    while plot_window(app) is not None and time.time() < deadline:
        pump(0.2)
    if plot_window(app) is None:
        print("CLOSED", flush=True)
finally:
    program.kill()
    program.wait()
)PY";

TEST(AccessibilityOverAtSpi, AScreenReaderReadsToolbarNamesRowsAndTheNewResult) {
  // The program runs beside a settings file with two entries and no
  // language package (no selection dialog opens).
  QString out;
  RunReader(kReader,
            "[Main]\r\nLangPack=\r\n[HistoryList]\r\nCount=2\r\nExpression0=1+2\r\nResult0=3\r\n"
            "Expression1=1/0\r\nResult1=ERROR: Division durch 0\r\n",
            out);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;

  std::map<QString, QStringList> before, after;
  bool past = false;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    if (line == "AFTER") past = true;
    const QStringList parts = line.split('\t');
    if (parts.size() == 2) (past ? after : before)[parts[0]] << parts[1];
  }
  EXPECT_EQ(before["TOOLBAR"],
            QStringList({"Exportieren...", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
                         "Variablen verwalten...", "Berechnen", "Katalog öffnen",
                         "Sprachmodul laden...", "Hilfe", "Beenden", "Zeichnen..."}));
  EXPECT_EQ(before["ROW"], QStringList({"1+2 = 3", "1/0 = ERROR: Division durch 0"}));
  EXPECT_EQ(after["ROW"], QStringList({"6*7 = 42", "1+2 = 3", "1/0 = ERROR: Division durch 0"}));
  EXPECT_EQ(after["LIVE"], QStringList({"6*7 = 42"}));
  // Typed, not entered: the status line's preview, the angle unit, the hint.
  EXPECT_EQ(before["PREVIEW"], QStringList({"= 42"}));
  EXPECT_EQ(before["STATUS"], QStringList({"Bogenmaß"}));
  EXPECT_EQ(after["HINT"], QStringList({"ARCSIN ist eine erweiterte Funktion: Optionen → "
                                        "Erweiterte Funktionen"}));
}

TEST(AccessibilityOverAtSpi, TheDrawingSaysItsCrosshairAsItMovesAndEscClosesIt) {
  if (Program({"xdotool"}).isEmpty()) GTEST_SKIP() << "needs xdotool";
  QString out;
  RunReader(kPlotReader, "[Main]\r\nLangPack=\r\n", out);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;

  std::map<QString, QStringList> lines;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    const qsizetype tab = line.indexOf('\t');
    lines[line.left(tab)] << (tab < 0 ? QString() : line.mid(tab + 1));
  }
  // Without a locale the program writes a full stop; the range fits SIN.
  ASSERT_EQ(lines["CHART"].size(), 1) << out.toStdString();
  EXPECT_TRUE(
      lines["CHART"][0].startsWith("Zeichnung\tKurven: Y1 = SIN(X); X von -10 bis 10, Y von -1.1"))
      << out.toStdString();
  EXPECT_EQ(lines["NAMELESS"], QStringList()) << out.toStdString();
  // The first Right puts the crosshair on 0, and the reader hears it.
  EXPECT_EQ(lines["ANNOUNCED"], QStringList({"X = 0, Y1 = 0"})) << out.toStdString();
  EXPECT_EQ(lines["NAME"], QStringList({"X = 0, Y1 = 0"})) << out.toStdString();
  EXPECT_TRUE(lines.count("CLOSED")) << out.toStdString();
}

#endif

}  // namespace
