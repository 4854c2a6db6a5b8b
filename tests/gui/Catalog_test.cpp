// The function catalog: its menus, captions and insert texts, where it opens,
// and what picking an item does to the edit line. Each test opens a fresh
// window on a settings file of its own.
#include "Catalog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "CatalogMenu.h"
#include "GuiTestSupport.h"
#include "kv_calc_MainForm.h"

// Readable strings in failure messages.
void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// What a menu shows, one line per action: name, caption, insert text.
QStringList Rows(const QMenu* menu) {
  QStringList rows;
  // Separators show as the name plus " -". An entry with a submenu shows "submenu" and the
  // submenu's object name. A leaf shows the string in its data, so the insert text is compared
  // rather than the caption.
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator())
      rows << a->objectName() + " -";
    else
      rows << a->objectName() + " | " + a->text() + " | " +
                  (a->menu() ? "submenu " + a->menu()->objectName() : a->data().toString());
  }
  return rows;
}

// Each test gets a TMainForm on a settings file inside its own temporary folder. Reported errors
// are collected rather than shown, and TearDown fails the test if any arrived.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ini_ = dir_.filePath("KVCalc.INI");
    // The settings file and regional settings are replaced on top of TestOptions(), so they hold
    // whatever else that gives.
    TMainFormOptions o = TestOptions();
    o.SettingsFile = ini_.toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    // Quitting without saving is always agreed to, so the form never waits on a question.
    o.AskQuitWithoutSaving = [](QWidget*) { return true; };
    form_ = std::make_unique<TMainForm>(std::move(o));
    form_->move(40, 30);
    ASSERT_TRUE(ShowActive(form_.get()));
    edit_ = form_->findChild<QLineEdit*>("ebExpression");
    list_ = form_->findChild<QListView*>("lbList");
    button_ = form_->findChild<QToolButton*>("btnCatalog");
    pmCat_ = form_->findChild<QMenu*>("pmCat");
    // findChild looks up by object name; all four widgets must exist, or every later step would
    // dereference a null pointer.
    ASSERT_TRUE(edit_ && list_ && button_ && pmCat_);
  }

  void TearDown() override {
    // A catalog popup left open by an assertion that ended a test early is closed here.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  }

  // findChildren searches recursively, so leaf items inside any submenu are found. Actions that
  // carry a submenu are skipped. Callers dereference the result at once, so the name must exist.
  QAction* ItemNamed(const char* name) const {
    for (QAction* a : pmCat_->findChildren<QAction*>(name))
      if (!a->menu()) return a;
    return nullptr;
  }

  // Sets the edit line's text and selection (length 0: the caret only).
  void SetEdit(const QString& text, int start, int length) {
    // setText moves the caret to the end. A negative length selects leftwards: in "7+2", start 2
    // and length -1 select "+" with the caret at 1.
    edit_->setText(text);
    if (length != 0)
      edit_->setSelection(start, length);
    else
      edit_->setCursorPosition(start);
  }

  // Declared before form_, so members are destroyed in reverse order: the form goes first, then
  // the folder holding its settings file is removed.
  QTemporaryDir dir_;
  QString ini_;
  QStringList errors_;
  std::unique_ptr<TMainForm> form_;
  // These point at children owned by form_ and are valid only while it lives.
  QLineEdit* edit_ = nullptr;
  QListView* list_ = nullptr;
  QToolButton* button_ = nullptr;
  QMenu* pmCat_ = nullptr;
};

// A language package changes captions by item name; what an item inserts
// must not change with them.
TEST_F(CatalogTest, ATranslatedCaptionLeavesTheInsertTextAlone) {
  // Captions change, but the inserts stay. With the line cleared, "PI" and then "SIN(" go in at
  // the caret, giving "PISIN(". A command replaces the whole line instead, giving "$Def ".
  for (const char* name : {"miPI", "miSin", "miCDef"}) ItemNamed(name)->setText("übersetzt");
  edit_->clear();
  ItemNamed("miPI")->trigger();
  ItemNamed("miSin")->trigger();
  EXPECT_EQ(edit_->text(), "PISIN(");
  ItemNamed("miCDef")->trigger();
  EXPECT_EQ(edit_->text(), "$Def ");
}

// For "a constant in the middle", "2**3" with the caret at 2 gets the 12-character constant
// between the stars, so the caret ends at 2+12=14. For the operator row, the backwards selection
// of "+" becomes "MOD", giving "7MOD2" with the caret at 4.
TEST_F(CatalogTest, FunctionsConstantsAndOperatorsGoInAtTheCaret) {
  struct {
    const char* what;
    const char* item;
    QString text;
    int start, length;
    bool fromList;  // the list had the focus when the item was picked
    QString expected;
    int caret;
  } const rows[] = {
      {"SIN(x) behind 2*", "miSin", "2*", 2, 0, false, "2*SIN(", 6},
      {"Pi replaces the selected 3", "miPI", "1+3", 2, 1, false, "1+PI", 4},
      {"a constant in the middle", "miCNA", "2**3", 2, 0, false, "2*6.0220453E23*3", 14},
      {"an operator replacing a right-to-left selection", "miMod", "7+2", 2, -1, false, "7MOD2", 4},
      {"into an empty line", "miRandom", "", 0, 0, false, "RANDOM(0)", 9},
      {"the selection left behind when the list took the focus", "miSqrt", "1+4*x", 2, 3, true,
       "1+SQRT(", 7},
  };
  // One entry in the list is the baseline: if picking an item ran a calculation, Count would rise
  // above 1.
  AppendEntries(*form_, QStringList{"2\u00a42"});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    edit_->setFocus();
    SetEdit(row.text, row.start, row.length);
    // Here "4*x" stays selected while the list has the focus. Picking SQRT still replaces it:
    // "1+SQRT(", caret 7, and the focus goes back to the edit line.
    if (row.fromList) list_->setFocus();
    ItemNamed(row.item)->trigger();
    EXPECT_EQ(edit_->text(), row.expected);
    EXPECT_EQ(edit_->cursorPosition(), row.caret);
    EXPECT_FALSE(edit_->hasSelectedText());
    EXPECT_TRUE(edit_->hasFocus());
    EXPECT_EQ(Count(list_), 1) << "nothing is calculated";
  }
}

// A command item replaces whatever the line held, whatever was selected, and leaves the caret at
// its end. The checks after the loop show none of them ran: no calculation, no close, minimize or
// title change, and the one variable set here is still there.
TEST_F(CatalogTest, ACommandReplacesTheLineAndIsNotRun) {
  form_->Calculator().SetVariable("a", 1);
  struct {
    const char* item;
    QString text;
    int start, length;
    QString expected;
  } const rows[] = {
      {"miCDef", "1+2", 3, 0, "$Def "},        {"miCClearAllVars", "1+2", 0, 1, "$ClearAllVars"},
      {"miCTitle", "", 0, 0, "$Title "},       {"miCClose", "1+2", 1, 2, "$Close"},
      {"miCMinimize", "x", 0, 0, "$Minimize"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.item);
    edit_->setFocus();
    SetEdit(row.text, row.start, row.length);
    list_->setFocus();
    ItemNamed(row.item)->trigger();
    EXPECT_EQ(edit_->text(), row.expected);
    EXPECT_EQ(edit_->cursorPosition(), row.expected.size());
    EXPECT_FALSE(edit_->hasSelectedText());
    EXPECT_TRUE(edit_->hasFocus());
  }
  // Lets queued events run, so a command run late would show before the checks.
  QTest::qWait(20);  // a $close run would close the window on the next turn
  EXPECT_EQ(Count(list_), 0);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->isMinimized());
  EXPECT_EQ(form_->windowTitle(), "Korvane Taschenrechner");
  EXPECT_EQ(form_->Calculator().Vars.size(), 1u);
  // No command wrote the settings file.
  EXPECT_FALSE(QFile::exists(ini_));
}

// The popup's top-left must sit at the button's top-right corner in screen coordinates. It is
// checked at two window positions, so the place has to follow the window and not come from a fixed
// point.
TEST_F(CatalogTest, OpensAtTheCatalogButtonsTopRightCorner) {
  struct {
    const char* how;
    std::function<void()> open;
  } const ways[] = {
      {"Ctrl+F1 in the edit line",
       [&] { QTest::keyClick(edit_, Qt::Key_F1, Qt::ControlModifier); }},
      {"Ctrl+F1 in the list",
       [&] {
         list_->setFocus();
         QTest::keyClick(list_, Qt::Key_F1, Qt::ControlModifier);
       }},
      {"the button", [&] { QTest::mouseClick(button_, Qt::LeftButton); }},
      {"the action from elsewhere", [&] { Action(*form_, "aOpenCatalog")->trigger(); }},
  };
  for (const QPoint windowAt : {QPoint(40, 30), QPoint(90, 140)}) {
    form_->move(windowAt);
    // The move may take effect later, so the position is polled.
    ASSERT_TRUE(WaitFor([&] { return form_->pos() == windowAt; }));
    for (const auto& way : ways) {
      SCOPED_TRACE(way.how);
      edit_->setFocus();
      way.open();
      ASSERT_TRUE(WaitFor([&] { return pmCat_->isVisible(); }));
      EXPECT_EQ(QApplication::activePopupWidget(), pmCat_);
      const QPoint corner = button_->mapToGlobal(QPoint(button_->width(), 0));
      EXPECT_EQ(pmCat_->geometry().topLeft(), corner);
      EXPECT_EQ(pmCat_->pos(), corner);
      // Closing the catalog and waiting keeps each way of opening it starting from a closed menu.
      pmCat_->close();
      ASSERT_TRUE(WaitFor([&] { return !pmCat_->isVisible(); }));
    }
  }
}

// The whole way by keyboard: open from the list, walk into a submenu, pick.
TEST_F(CatalogTest, AnItemPickedByKeyboardLandsInTheEditLine) {
  // One entry in the list, so the final Count shows that picking by keyboard calculated nothing.
  AppendEntries(*form_, QStringList{"2\u00a42"});
  edit_->setText("3*");
  list_->setFocus();
  // Opened from the list, yet the pick must still land in the edit line with the focus back there.
  // Traced: Down, Right, Right, Down, Return picks Pi, so "3*" becomes "3*PI" with the caret at 4.
  QTest::keyClick(list_, Qt::Key_F1, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == pmCat_; }));
  QTest::keyClick(pmCat_, Qt::Key_Down);   // Funktionen
  QTest::keyClick(pmCat_, Qt::Key_Right);  // into it: Konstanten
  QMenu* funcs = pmCat_->findChild<QMenu*>("miFuncs");
  ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == funcs; }));
  QTest::keyClick(funcs, Qt::Key_Right);  // into Konstanten: e (Eulersche Zahl)
  QMenu* consts = pmCat_->findChild<QMenu*>("miConsts");
  ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == consts; }));
  QTest::keyClick(consts, Qt::Key_Down);  // Pi
  ASSERT_EQ(consts->activeAction(), ItemNamed("miPI"));
  QTest::keyClick(consts, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !QApplication::activePopupWidget(); }));
  EXPECT_EQ(edit_->text(), "3*PI");
  EXPECT_TRUE(WaitFor([&] { return edit_->hasFocus(); }));
  EXPECT_EQ(edit_->cursorPosition(), 4);
  EXPECT_EQ(Count(list_), 1);
}

// The rows the catalog's tables give for a submenu.
QStringList Rows(const TCatalogSubmenu& sub) {
  QStringList rows;
  for (const TCatalogItem& item : sub.Items)
    rows << (item.IsSeparator() ? QString(item.Name) + " -"
                                : QString(item.Name) + " | " + QString::fromUtf8(item.Caption) +
                                      " | " + QString::fromUtf8(item.Insert));
  return rows;
}

// The top menu holds exactly two submenus, functions then commands. Each function submenu must
// match its table row for row, in order.
TEST_F(CatalogTest, TheMenuIsBuiltFromTheCatalogTables) {
  const QMenu* funcs = pmCat_->findChild<QMenu*>(kCatalogFunctionsName);
  ASSERT_NE(funcs, nullptr);
  const TCatalogSubmenu& commands = CatalogCommands();
  EXPECT_EQ(Rows(pmCat_),
            (QStringList{QString(kCatalogFunctionsName) + " | " + kCatalogFunctionsCaption +
                             " | submenu " + kCatalogFunctionsName,
                         QString(commands.Name) + " | " + commands.Caption + " | submenu " +
                             commands.Name}));
  QStringList submenus;
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus()) {
    SCOPED_TRACE(sub.Name);
    submenus << QString(sub.Name) + " | " + QString::fromUtf8(sub.Caption) + " | submenu " +
                    sub.Name;
    const QMenu* menu = funcs->findChild<QMenu*>(sub.Name);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Rows(menu), Rows(sub));
  }
  EXPECT_EQ(Rows(funcs), submenus);  // no miExtended while the extended set is off
  const QMenu* cmds = pmCat_->findChild<QMenu*>(CatalogCommands().Name);
  ASSERT_NE(cmds, nullptr);
  EXPECT_EQ(Rows(cmds), Rows(CatalogCommands()));
}

// Built on its own: the extended submenu comes last under "Funktionen" when
// asked for, goes again without a trace, and its items insert.
TEST(CatalogMenu, TheExtendedSubmenuComesAndGoes) {
  QStringList inserted, commands;
  const auto insert = [&](QAction* a) { inserted << CatalogInsertText(a); };
  const auto command = [&](QAction* a) { commands << CatalogInsertText(a); };
  QMenu plain, extended;
  BuildCatalog(&plain, insert, command);
  BuildCatalog(&extended, insert, command, true);
  const TCatalogSubmenu& sub = CatalogExtendedSubmenu();
  auto functions = [](const QMenu& m) { return m.findChild<QMenu*>(kCatalogFunctionsName); };
  const QStringList plainRows = Rows(functions(plain));
  EXPECT_EQ(plain.findChild<QMenu*>(sub.Name), nullptr);
  EXPECT_EQ(Rows(functions(extended)),
            plainRows + QStringList{QString(sub.Name) + " | Erweitert | submenu " + sub.Name});
  const QMenu* menu = extended.findChild<QMenu*>(sub.Name);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Rows(menu), Rows(sub));
  for (QAction* a : menu->actions()) a->trigger();
  EXPECT_EQ(inserted.size(), int(sub.Items.size()));
  EXPECT_TRUE(inserted.contains("HYPOT("));
  EXPECT_TRUE(commands.isEmpty());

  // Adding the extended submenu is idempotent: a second add leaves a single submenu.
  SetCatalogExtended(&extended, true, insert);  // already there: nothing twice
  EXPECT_EQ(extended.findChildren<QMenu*>(sub.Name).size(), 1);
  // Removal takes the submenu and its actions away entirely, so no miHypot is left behind, and the
  // functions menu matches the plain build again.
  SetCatalogExtended(&extended, false, insert);
  EXPECT_EQ(extended.findChild<QMenu*>(sub.Name), nullptr);
  EXPECT_EQ(Rows(functions(extended)), plainRows);
  EXPECT_EQ(extended.findChild<QAction*>("miHypot"), nullptr);
  // Adding later to a menu built without it gives the same rows as building with it.
  SetCatalogExtended(&plain, true, insert);
  EXPECT_EQ(Rows(functions(plain)),
            Rows(functions(extended)) +
                QStringList{QString(sub.Name) + " | Erweitert | submenu " + sub.Name});
}

}  // namespace
