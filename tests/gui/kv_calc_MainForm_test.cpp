// The main window: the calculate road through the keyboard, the drawing and
// placement of the controls, shortcuts and arrow keys with the edit line
// focused, the settings file at start and exit, and the commands that reach
// the window. Each test opens a fresh window on a settings file of its own.
#include "kv_calc_MainForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "TestSupport.h"

namespace {

// An entry as the list holds it: expression, "¤", result.
QString E(const QString& expression, const QString& result) {
  // E("1+2", "3") gives "1+2¤3", the same form as each row returned by Entries and Text, so whole
  // rows can be compared at once.
  return expression + QChar(0xA4) + result;
}

// Returns the selected row indices in ascending order, with row 0 the newest entry; an empty list
// or no selection gives an empty result.
QList<int> SelectedRows(const QListView* list) {
  QList<int> rows;
  for (int i = 0; i < Count(list); ++i)
    if (IsSelected(list, i)) rows << i;
  return rows;
}

// Counts how often the action fires while `what` runs. The lambda writes to a local by reference,
// so the connection must be removed before returning; left connected, a later trigger would write
// to a dead stack variable and a second call on the same action would count twice.
int Triggered(QAction* action, const std::function<void()>& what) {
  int count = 0;
  const auto c = QObject::connect(action, &QAction::triggered, [&count] { ++count; });
  what();
  QObject::disconnect(c);
  return count;
}

class MainFormTest : public ::testing::Test {
 protected:
  // Every test gets a fresh temporary folder, so settings files, exports and file modes from one
  // test never reach another; the ASSERT ends the test at once if that folder could not be made.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ini_ = Path("KVCalc.INI");
  }

  // A file name inside this test's own folder, as std::string for IniFile, ReadBytes and
  // WriteBytes.
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  // Builds a window whose dialogs are replaced by recorders. The decimal separator defaults to
  // '.', and tests of the regional number format pass ','. The window is not shown, so focus and
  // window-wide shortcuts need OpenShown.
  std::unique_ptr<TMainForm> Open(char decimalSeparator = '.') {
    TMainFormOptions o = TestOptions();
    o.SettingsFile = ini_;
    TRegionalSettings regional;
    regional.DecimalSeparator = decimalSeparator;
    o.Regional = regional;
    // Records the last file name offered and answers with exportAnswer_; an empty answer writes no
    // file, as the cancel test below shows.
    o.AskExportFile = [this](QWidget*, const QString& lastName) {
      offeredNames_ << lastName;
      return TExportChoice{exportAnswer_, {}};
    };
    // Messages are collected instead of shown in boxes, so tests can compare their exact texts and
    // see that none came.
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    // Counts the question and answers with quitAnswer_, which starts false, so unless a test
    // changes it the window stays open.
    o.AskQuitWithoutSaving = [this](QWidget*) {
      ++quitAsked_;
      return quitAnswer_;
    };
    return std::make_unique<TMainForm>(std::move(o));
  }

  // Shown and active, so that focus and window-wide shortcuts work.
  std::unique_ptr<TMainForm> OpenShown(char decimalSeparator = '.') {
    auto form = Open(decimalSeparator);
    EXPECT_TRUE(ShowActive(form.get()));
    EXPECT_TRUE(Parts(*form).edit->hasFocus());
    return form;
  }

  // Calculates a text through the action, without keys.
  static void Run(TMainForm& form, const QString& text) {
    // setText replaces the whole line and the action is triggered directly, so neither keys nor
    // the line's selection take part in the calculation.
    Parts(form).edit->setText(text);
    Action(form, "aCalculate")->trigger();
  }

  // Types a text into the edit line and presses Enter.
  static void Enter(TMainForm& form, const QString& text) {
    QLineEdit* edit = Parts(form).edit;
    // The window leaves the last expression selected, so selecting all first makes the typed text
    // replace it rather than be inserted.
    edit->selectAll();
    // keyClicks with an empty text types nothing; without the clear, the old text would remain and
    // Return would calculate it again.
    if (text.isEmpty())
      edit->clear();
    else
      QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  QTemporaryDir dir_;
  std::string ini_;
  QStringList errors_;
  QStringList offeredNames_;  // what the export dialog was offered
  QString exportAnswer_;
  bool quitAnswer_ = false;
  int quitAsked_ = 0;
};

// ---------------------------------------------------------------- calculating

TEST_F(MainFormTest, EnterPutsEachEntryOnTopUnselectedAndSelectsTheEditText) {
  auto form = OpenShown();
  const Parts ui(*form);
  // Blanks are dropped from an expression ("1 + 2" becomes "1+2", "   " becomes an empty
  // expression with result 0), but a $title command keeps its text as typed; errors become entries
  // with their message as the result.
  struct {
    QString typed;
    QString entry;
  } const rows[] = {
      {"1 + 2", E("1+2", "3")},
      {"   ", E("", "0")},
      {"(1+2", E("(1+2", "ERROR: Klammer(n) falsch gesetzt")},
      {"1/0", E("1/0", "ERROR: Division durch 0")},
      {"$title  Mein  Rechner ", E("$title  Mein  Rechner ", "Done")},
      {"0.00001*3", E("0.00001*3", "3E-5")},
  };
  QStringList expected;
  // Before each Enter the oldest row is selected. Once the new entry is prepended that row sits at
  // index size-1 and must still be the only selected one; for the first row the list is empty, so
  // nothing is selected.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed.toStdString());
    // An older entry keeps its selection while the new one arrives unselected.
    if (Count(ui.list) > 0) SetSelected(ui.list, Count(ui.list) - 1);
    Enter(*form, row.typed);
    // New entries go on top, so the expectation is built newest first.
    expected.prepend(row.entry);
    EXPECT_EQ(Entries(ui.list), expected);
    const QList<int> selected = SelectedRows(ui.list);
    if (expected.size() > 1)
      EXPECT_EQ(selected, QList<int>{int(expected.size()) - 1});
    else
      EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(ui.edit->hasFocus());
    // The edit line keeps the text exactly as typed, blanks included, and all of it selected, so
    // the next key starts a new expression.
    EXPECT_EQ(ui.edit->text(), row.typed);
    EXPECT_EQ(ui.edit->selectedText(), row.typed);
  }
  // From "$title  Mein  Rechner " the blanks right after the command are dropped while the inner
  // double blanks and the trailing blank stay.
  EXPECT_EQ(form->windowTitle(), "Mein  Rechner ");

  // Enter again: the same entry once more, on top.
  QTest::keyClick(ui.edit, Qt::Key_Return);
  // Return on the unchanged line calculates it again; duplicate entries are kept, newest on top.
  ASSERT_EQ(Count(ui.list), expected.size() + 1);
  EXPECT_EQ(Text(ui.list, 0), expected[0]);
  EXPECT_EQ(Text(ui.list, 1), expected[0]);

  // Enter calculates wherever the focus is, and hands it back to the edit line.
  ui.list->setFocus();
  // Return goes to the list here, yet it is the edit line's text that is calculated, and focus
  // returns to the edit line with "4" selected.
  ui.edit->setText("4");
  QTest::keyClick(ui.list, Qt::Key_Return);
  EXPECT_EQ(Text(ui.list, 0), E("4", "4"));
  EXPECT_TRUE(ui.edit->hasFocus());
  EXPECT_EQ(ui.edit->selectedText(), "4");

  // An empty line adds nothing.
  ui.edit->clear();
  QTest::keyClick(ui.edit, Qt::Key_Return);
  // Still size+2: the first extra is the repeated entry, the second the "4"; the empty line added
  // nothing.
  EXPECT_EQ(Count(ui.list), expected.size() + 2);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// The list holds no copy of its own: whatever changes the calculator's
// history (an import, a paste, a delete) shows at once, with the selection
// staying on the entries it was on.
TEST_F(MainFormTest, TheListShowsTheCalculatorsHistoryWhoeverChangesIt) {
  auto form = Open();
  const Parts ui(*form);
  // The calculator's history is changed directly here, not through the window, to show that the
  // list follows it.
  THistory& history = form->Calculator().History;
  Run(*form, "1+2");
  EXPECT_EQ(Entries(ui.list), QStringList{E("1+2", "3")});

  // Inserts two rows at index 1, that is below the newest entry "1+2¤3".
  history.InsertBlock(1, {E("a", "b").toStdString(), E("c", "d").toStdString()});
  EXPECT_EQ(Entries(ui.list), (QStringList{E("1+2", "3"), E("a", "b"), E("c", "d")}));
  // Selects "c¤d"; after the next calculation it moves down to row 3 and stays selected.
  SetSelected(ui.list, 2);
  Run(*form, "2*3");
  EXPECT_EQ(Entries(ui.list),
            (QStringList{E("2*3", "6"), E("1+2", "3"), E("a", "b"), E("c", "d")}));
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{3});

  // Rows 1 and 2 ("1+2" and "a¤b") go; "c¤d" moves up to row 1 and keeps its selection.
  history.Delete({1, 2}, -1);
  EXPECT_EQ(Entries(ui.list), (QStringList{E("2*3", "6"), E("c", "d")}));
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{1});
  history.Clear();
  EXPECT_EQ(Count(ui.list), 0);
  EXPECT_TRUE(SelectedRows(ui.list).isEmpty());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainFormTest, ResultsUseTheDecimalSeparatorOfTheRegion) {
  // With ',' as the decimal separator, "1,5 + 1" is read as 1.5 plus 1, its expression is stored
  // as "1.5+1" and its result is shown as "2,5"; inside MAX(...) the comma still separates the two
  // arguments, giving 5.
  auto form = OpenShown(',');
  Enter(*form, "1,5 + 1");
  Enter(*form, "MAX(1,5)");
  EXPECT_EQ(Entries(Parts(*form).list), (QStringList{E("MAX(1,5)", "5"), E("1.5+1", "2,5")}));
}

// These failures are reported as messages rather than as ERROR entries, unlike "1/0" in the first
// test, which becomes an entry "ERROR: Division durch 0".
TEST_F(MainFormTest, AnErrorTheCoreLetsThroughAddsNoEntryAndShowsItsMessage) {
  struct {
    QString typed;
    QString message;
  } const rows[] = {
      {"7DIV0", "Division durch Null"},
      {"SQRT(-1)", "Ungültige Gleitkommaoperation"},
      {"1E400", "Gleitkommaüberlauf"},
  };
  auto form = OpenShown();
  const Parts ui(*form);
  // One entry beforehand, so "adds no entry" is checked against a list that is not empty.
  Enter(*form, "2");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed.toStdString());
    errors_.clear();
    ui.edit->setText(row.typed);
    // A partial selection is set so the test can show the failure leaves both the text and the
    // selection as they were, ready for correcting.
    ui.edit->setSelection(1, 2);
    QTest::keyClick(ui.edit, Qt::Key_Return);
    EXPECT_EQ(errors_, QStringList{row.message});
    EXPECT_EQ(Entries(ui.list), QStringList{E("2", "2")});
    EXPECT_EQ(ui.edit->text(), row.typed);
    EXPECT_EQ(ui.edit->selectionStart(), 1);
    EXPECT_EQ(ui.edit->selectedText(), row.typed.mid(1, 2));
  }
}

// ---------------------------------------------------------------- drawing and layout

// A pixel of the green result text, anti-aliased on a light background.
bool Greenish(QRgb p) {
  // Both gaps must exceed 30. qRgb(0,128,0) passes; an anti-aliased edge such as (180,220,180)
  // passes with gaps of 40; grey (100,100,100) fails.
  return qGreen(p) - qRed(p) > 30 && qGreen(p) - qBlue(p) > 30;
}
// A pixel of dark text, faint edges included.
bool Inked(QRgb p) {
  // White (255) and very light grey such as 230 count as background; anything darker counts as
  // ink.
  return qGray(p) < 224;
}

// The rightmost (or leftmost) column in rows [top, bottom] with a pixel that matches.
int InkEdge(const QImage& image, const QRect& area, bool (*match)(QRgb), bool rightmost) {
  // -1 means no pixel in the area matched. Rows and columns are both inclusive, matching QRect's
  // right() and bottom().
  int edge = -1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (match(image.pixel(x, y)) && (edge < 0 || (rightmost ? x > edge : x < edge))) edge = x;
  // The first match sets the edge; after that only a match further right (or further left) moves
  // it.
  return edge;
}

TEST_F(MainFormTest, EntriesAreTwoLinesHighWithARuleAndTheResultRightAligned) {
  auto form = OpenShown();
  const Parts ui(*form);
  // The result is measured with italic metrics and the expression with plain ones, as the bounds
  // below use.
  const QFontMetrics plain(ui.list->font());
  QFont italicFont = ui.list->font();
  italicFont.setItalic(true);
  const QFontMetrics italic(italicFont);
  const int h = plain.height();
  EXPECT_EQ(ui.list->font().pixelSize(), 16);
  // Two results that end in the same digit end in the same column (within the
  // rounding below).
  Run(*form, "1+2");
  // "1+2" gives 3 and "100+23" gives 123; both results end in '3', so their right edges can be
  // compared.
  Run(*form, "100+23");
  ui.edit->setFocus();  // the list is drawn as not focused, as it is while typing
  ASSERT_TRUE(WaitFor([&] { return ItemRect(ui.list, 1).isValid(); }));

  const QImage image = ui.list->viewport()->grab().toImage();
  // With a ratio of 1, image pixels are widget coordinates, so ItemRect can index the image
  // directly.
  ASSERT_EQ(image.devicePixelRatio(), 1.0);
  int resultEdge[2];
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const QRect r = ItemRect(ui.list, row);
    // The item is made of two text lines of h+2 each, one blank row between them and the rule.
    // With h = 19: height 44, top line rows 0 to 20, gap row 21, bottom line rows 22 to 42, rule
    // row 43.
    EXPECT_EQ(r.height(), 2 * h + 6);
    EXPECT_EQ(r.width(), ui.list->viewport()->width());
    // The rule is the item's last row, from the left edge to the right one.
    for (int x : {0, r.center().x(), r.right()})
      EXPECT_EQ(image.pixel(x, r.bottom()), qRgb(0, 0, 0)) << x;
    // Only the last row is the rule; the row just above it is not black.
    EXPECT_NE(image.pixel(r.right(), r.bottom() - 1), qRgb(0, 0, 0));

    const QRect topLine(r.left(), r.top(), r.width(), h + 2);
    const QRect bottomLine(r.left(), r.top() + h + 3, r.width(), h + 2);
    EXPECT_EQ(InkEdge(image, topLine, Greenish, true), -1) << "the expression is not green";
    // Ink starts behind the glyph's left bearing and ends before the text's
    // advance, less a faint anti-aliased column or two.
    const int expressionInk = InkEdge(image, topLine, Inked, false);
    // The expression's ink starts no less than 8 px from the item's left edge, and no more than
    // the '1' glyph's left bearing plus one faint column beyond that.
    EXPECT_GE(expressionInk, r.left() + 8) << "expression at 8 px";
    EXPECT_LE(expressionInk, r.left() + 8 + std::max(0, plain.leftBearing('1')) + 1);
    resultEdge[row] = InkEdge(image, bottomLine, Greenish, true);
    // With a viewport 400 px wide, r.right() is 399 and textEnd is 392, so the green ink must end
    // between columns 389 and 391 plus any italic overhang of '3'.
    const int textEnd = r.right() + 1 - 8;  // the result's advance ends 8 px from the edge
    EXPECT_LE(resultEdge[row], textEnd - 1 + std::max(0, -italic.rightBearing('3')));
    EXPECT_GE(resultEdge[row], textEnd - 3);
    // The unselected background is the palette's Base colour, sampled just above where the result
    // ends, a spot the expression's text does not reach.
    EXPECT_EQ(image.pixel(resultEdge[row], r.top() + 1),
              ui.list->palette().color(QPalette::Base).rgb());
  }
  // The delegate places each result by its whole advance in whole pixels, so
  // the last glyph of "123" may sit a fraction of a pixel off that of "3";
  // where the font has no italic face of its own and is slanted instead, that
  // fraction can show as one column of anti-aliasing.
  EXPECT_LE(std::abs(resultEdge[0] - resultEdge[1]), 1);

  // Selected: the whole entry in the highlight text colour, nothing green.
  SetSelected(ui.list, 1);
  const QImage selected = ui.list->viewport()->grab().toImage();
  const QRect r = ItemRect(ui.list, 1);
  const QRect bottomLine(r.left(), r.top() + h + 3, r.width(), h + 2);
  EXPECT_EQ(InkEdge(selected, bottomLine, Greenish, true), -1);
  const QColor text = ui.list->palette().color(QPalette::HighlightedText);
  const QColor back = ui.list->palette().color(QPalette::Highlight);
  int textLike = 0;
  // Scans the rightmost 61 columns of the selected entry's bottom line. A pixel counts as text
  // when its RGB distance to the highlight text colour is under half its distance to the highlight
  // background; more than five such pixels mean the result was drawn in that colour.
  for (int x = r.right() - 60; x <= r.right(); ++x)
    for (int y = bottomLine.top(); y <= bottomLine.bottom(); ++y) {
      const QColor p = selected.pixelColor(x, y);
      auto dist = [&p](const QColor& c) {
        return std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
               std::abs(p.blue() - c.blue());
      };
      textLike += dist(text) < dist(back) / 2;
    }
  EXPECT_GT(textLike, 5) << "the result is drawn in the highlight text colour";
  // The rule stays black even on a selected entry.
  EXPECT_EQ(selected.pixel(r.right(), r.bottom()), qRgb(0, 0, 0));
}

// Every margin is 8 px. QRect's right() and bottom() are inclusive, hence the +1: in a panel 429
// wide the list's right() must be 420. The button's right edge lines up with the list's, so the
// edit line is narrower than the list by the button's width.
void ExpectArranged(const Parts& ui) {
  const QRect e = ui.edit->geometry(), b = ui.button->geometry(), l = ui.list->geometry();
  const int w = ui.panel->width(), h = ui.panel->height();
  EXPECT_EQ(e.topLeft(), QPoint(8, 8));
  EXPECT_EQ(l.left(), 8);
  EXPECT_EQ(l.top(), e.bottom() + 1 + 8);
  EXPECT_EQ(w - (l.right() + 1), 8);
  EXPECT_EQ(h - (l.bottom() + 1), 8);
  EXPECT_EQ(b.size(), QSize(e.height(), e.height())) << "square, as high as the edit line";
  EXPECT_EQ(b.topLeft(), QPoint(e.right() + 1, e.top())) << "flush with the edit line";
  EXPECT_EQ(b.right(), l.right());
}

TEST_F(MainFormTest, ControlsKeepTheirMarginsWhenTheWindowIsResized) {
  auto form = OpenShown();
  const Parts ui(*form);
  {
    SCOPED_TRACE("at start");
    ExpectArranged(ui);
  }
  for (const QSize size : {QSize(640, 480), QSize(300, 240), QSize(429, 355)}) {
    SCOPED_TRACE(size.width());
    const QSize before = ui.panel->size();
    form->resize(size);
    // A resize is laid out asynchronously, so the test waits until the panel's size has changed
    // before measuring.
    ASSERT_TRUE(WaitFor([&] { return ui.panel->size() != before; }));
    ExpectArranged(ui);
  }
}

// The result stays at the visible right edge whatever changes the list's width.
TEST_F(MainFormTest, EntriesFollowTheWidthOfTheList) {
  auto form = OpenShown();
  const Parts ui(*form);
  Run(*form, "1");
  // An ASSERT inside this lambda ends only the lambda; the failure is still recorded against the
  // test.
  auto expectFullWidth = [&] {
    ASSERT_TRUE(WaitFor([&] {
      return ItemRect(ui.list, 0).width() == ui.list->viewport()->width();
    })) << ItemRect(ui.list, 0).width()
        << " in " << ui.list->viewport()->width();
  };
  expectFullWidth();
  {
    SCOPED_TRACE("wider window");
    form->resize(600, 355);
    expectFullWidth();
  }
  {
    SCOPED_TRACE("a vertical scroll bar appears");
    // Thirty entries of two lines each overflow the viewport; the scroll bar that appears narrows
    // the viewport, and entries must shrink to match.
    for (int i = 0; i < 30; ++i) Run(*form, "2");
    ASSERT_TRUE(WaitFor([&] { return ui.list->verticalScrollBar()->isVisible(); }));
    expectFullWidth();
  }
  {
    SCOPED_TRACE("the scroll bar goes again");
    // Clearing the history and adding one entry removes the overflow, so the viewport widens
    // again.
    form->Calculator().History.Clear();
    Run(*form, "3");
    ASSERT_TRUE(WaitFor([&] { return !ui.list->verticalScrollBar()->isVisible(); }));
    expectFullWidth();
  }
}

// ---------------------------------------------------------------- keys with the edit line focused

TEST_F(MainFormTest, ShortcutsReachTheirActionsBeforeTheEditLine) {
  // Each key, pressed while the edit line has focus, must fire its action exactly once and leave
  // the line's text and the clipboard alone. The clipboard is seeded so that a copy made by the
  // line edit itself, for example on Ctrl+Ins, would show.
  auto form = OpenShown();
  const Parts ui(*form);
  struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QAction* action;
  } const rows[] = {
      {"F1", Qt::Key_F1, Qt::NoModifier, Action(*form, "aHelp")},
      {"Ctrl+F1", Qt::Key_F1, Qt::ControlModifier, Action(*form, "aOpenCatalog")},
      {"Ins", Qt::Key_Insert, Qt::NoModifier, Action(*form, "aGetRes")},
      {"Ctrl+Ins", Qt::Key_Insert, Qt::ControlModifier, Action(*form, "aGetExpr")},
      {"Ctrl+Ins on the keypad", Qt::Key_Insert, Qt::ControlModifier | Qt::KeypadModifier,
       Action(*form, "aGetExpr")},
      {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, Action(*form, "aCalculate")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The same text and a selection of "2+" are set up for every row, so a key the line edit
    // handled itself would change either the text or the clipboard.
    QApplication::clipboard()->setText("untouched");
    ui.edit->setText("12+34");
    ui.edit->setSelection(1, 2);
    EXPECT_EQ(Triggered(row.action, [&] { QTest::keyClick(ui.edit, row.key, row.modifiers); }), 1);
    // Ctrl+F1 opens the catalog; it would take the next keys.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    EXPECT_EQ(ui.edit->text(), "12+34");
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched") << "the edit line did not copy";
  }
}

TEST_F(MainFormTest, EditKeysDoTheEditLinesWorkWhileItHasTheFocus) {
  auto form = OpenShown();
  const Parts ui(*form);
  Run(*form, "1");
  Run(*form, "2");
  // Worked rows on "12+34": Ctrl+X with "34" selected leaves "12+" with the caret at 3; Ctrl+V at
  // 3 inserts "before" to give "12+before34" with the caret at 9; Del on the selection "2+" leaves
  // "134"; Del at the end changes nothing.
  struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QAction* action;
    int selStart, selLength;
    QString text, selectedText, clipboard;
    int caret;
  } const rows[] = {
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, Action(*form, "aSelectAll"), 2, 0, "12+34",
       "12+34", "before", 5},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, Action(*form, "aCopy"), 0, 2, "12+34", "12", "12",
       2},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, Action(*form, "aCut"), 3, 2, "12+", "", "34", 3},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, Action(*form, "aPaste"), 3, 0, "12+before34", "",
       "before", 9},
      {"Del, selection", Qt::Key_Delete, Qt::NoModifier, Action(*form, "aDelete"), 1, 2, "134", "",
       "before", 1},
      {"Del, caret", Qt::Key_Delete, Qt::NoModifier, Action(*form, "aDelete"), 0, 0, "2+34", "",
       "before", 0},
      {"Del, at the end", Qt::Key_Delete, Qt::NoModifier, Action(*form, "aDelete"), 5, 0, "12+34",
       "", "before", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QApplication::clipboard()->setText("before");
    ui.list->clearSelection();
    // Row 1 is selected so that an action wrongly applied to the list, such as copying or deleting
    // an entry, would show in the clipboard or in the entries checked below.
    SetSelected(ui.list, 1);  // the list's side would act on this one
    ui.edit->setText("12+34");
    ui.edit->setSelection(row.selStart, row.selLength);
    EXPECT_EQ(Triggered(row.action, [&] { QTest::keyClick(ui.edit, row.key, row.modifiers); }), 1);
    EXPECT_EQ(ui.edit->text(), row.text);
    EXPECT_EQ(ui.edit->selectedText(), row.selectedText);
    EXPECT_EQ(ui.edit->cursorPosition(), row.caret);
    EXPECT_EQ(QApplication::clipboard()->text(), row.clipboard);
    EXPECT_EQ(Entries(ui.list), (QStringList{E("2", "2"), E("1", "1")}));
    EXPECT_EQ(SelectedRows(ui.list), QList<int>{1});
    EXPECT_TRUE(ui.edit->hasFocus());
  }
}

// Ctrl+S fires aExport and the stub answers keys.txt; Ctrl+Q then closes the window and saves.
// 2310 is the SaveConf the options test below expects with every save option on.
TEST_F(MainFormTest, CtrlSExportsThroughTheDialogAndCtrlQSavesAndCloses) {
  auto form = OpenShown();
  const Parts ui(*form);
  exportAnswer_ = dir_.filePath("keys.txt");
  ui.edit->setText("5");
  EXPECT_EQ(Triggered(Action(*form, "aExport"),
                      [&] { QTest::keyClick(ui.edit, Qt::Key_S, Qt::ControlModifier); }),
            1);
  EXPECT_EQ(offeredNames_.size(), 1);
  EXPECT_TRUE(QFile::exists(exportAnswer_));
  EXPECT_EQ(ui.edit->text(), "5");

  QTest::keyClick(ui.edit, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  const IniFile file(ini_);
  EXPECT_EQ(file.ReadInteger("Main", "SaveConf", 0), 2310);
  EXPECT_EQ(file.ReadString("Window", "Expression", ""), "5");
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// ---------------------------------------------------------------- arrow keys

TEST_F(MainFormTest, DownInTheEditLineGoesToTheListAndSelectsOnlyTheNewestEntry) {
  auto form = OpenShown();
  const Parts ui(*form);
  // With an empty list, Down still moves focus to the list but selects nothing.
  QTest::keyClick(ui.edit, Qt::Key_Down);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_TRUE(SelectedRows(ui.list).isEmpty());

  for (const char* x : {"1", "2", "3", "4"}) Run(*form, x);
  // A current row and a different selected row are set so the test can show Down replaces both
  // with row 0 alone.
  SetCurrentRow(ui.list, 2);
  SetSelected(ui.list, 3);
  ui.edit->setFocus();
  QTest::keyClick(ui.edit, Qt::Key_Down);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{0});
  EXPECT_EQ(CurrentRow(ui.list), 0);
}

TEST_F(MainFormTest, UpLeavesTheListOnlyFromTheNewestEntry) {
  auto form = OpenShown();
  const Parts ui(*form);
  for (const char* x : {"1", "2", "3"}) Run(*form, x);

  // Up moves one row towards the newest entry inside the list; only from row 0 does it hand focus
  // back to the edit line and clear the selection.
  ui.list->setFocus();
  SetCurrentRow(ui.list, 2);
  QTest::keyClick(ui.list, Qt::Key_Up);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_EQ(CurrentRow(ui.list), 1);
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{1});

  QTest::keyClick(ui.list, Qt::Key_Up);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{0});

  QTest::keyClick(ui.list, Qt::Key_Up);
  EXPECT_TRUE(ui.edit->hasFocus());
  EXPECT_TRUE(SelectedRows(ui.list).isEmpty());
}

// ---------------------------------------------------------------- settings file

TEST_F(MainFormTest, WhatTheExitSavesTheNextStartRestores) {
  struct {
    const char* how;
    std::function<void(TMainForm&)> exit;
  } const ways[] = {
      {"aExit", [](TMainForm& f) { Action(f, "aExit")->trigger(); }},
      {"closing the window", [](TMainForm& f) { f.close(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    QFile::remove(QString::fromStdString(ini_));
    QStringList history;
    // The frame's bounds are compared after the restart because position and size are restored
    // from them.
    QRect outer;  // the settings file keeps the frame's bounds
    {
      auto form = OpenShown();
      Run(*form, "1 + 2");
      Run(*form, "$def Rate 2.5");
      Run(*form, "$title  zwei  Blanks  ");
      Run(*form, "7/0");
      // The name matches "Rate" without regard to case, so the variable is replaced rather than
      // added, and it is kept under the new spelling "rate".
      Run(*form, "$def rate 4");  // the same variable, kept under its new spelling
      Parts(*form).edit->setText("Rate * 2 ");
      form->move(250, 150);
      form->resize(500, 420);
      // Moving and resizing reach the window asynchronously, so the frame is read only once both
      // have applied.
      ASSERT_TRUE(WaitFor([&] { return form->width() == 500 && form->x() == 250; }));
      outer = form->frameGeometry();
      history = Entries(Parts(*form).list);
      way.exit(*form);
      EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    }
    // Newest first: 0 "$def rate 4", 1 "7/0", 2 the $title entry, 3 "$def Rate 2.5", 4 "1+2".
    ASSERT_EQ(history.size(), 5);
    EXPECT_EQ(history[2], E("$title  zwei  Blanks  ", "Done"));

    auto form = Open();
    const Parts ui(*form);
    EXPECT_EQ(Entries(ui.list), history);
    EXPECT_EQ(ui.edit->text(), "Rate * 2 ");
    // The position is already restored before the window is shown.
    EXPECT_EQ(form->pos(), QPoint(250, 150));
    // Framed again, the window has the same outer bounds and client size.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->frameGeometry(), outer);
    EXPECT_EQ(form->size(), QSize(500, 420));
    const TVarArray& vars = form->Calculator().Vars;
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].VarName, "rate");
    EXPECT_EQ(vars[0].VarValue, 4);
    // "RATE" finds the variable "rate" regardless of case: 4*2 gives 8.
    Run(*form, "RATE*2");
    EXPECT_EQ(Text(ui.list, 0), E("RATE*2", "8"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  }
}

TEST_F(MainFormTest, VariablesAreStoredInTheRegionsNumberFormat) {
  {
    auto form = Open(',');
    Run(*form, "$def v 0,1");
    Action(*form, "aExit")->trigger();
  }
  // The variable's value is written with the region's decimal comma, and read back with it at the
  // next start: 0,1 * 10 gives 1.
  EXPECT_EQ(IniFile(ini_).ReadString("Vars", "Value0", ""), "0,1");
  auto form = Open(',');
  Run(*form, "v*10");
  EXPECT_EQ(Text(Parts(*form).list, 0), E("v*10", "1"));
}

TEST_F(MainFormTest, TheOptionsDecideWhatIsSavedAndComeBackAsSaveConf) {
  struct {
    const char* what;
    std::vector<const char*> off;
    int saveConf;
    // Worked values: every option on gives 2310, none gives 1, and position with history only
    // gives 22.
    bool position, size, expression, variables, history;
  } const rows[] = {
      {"all", {}, 2310, true, true, true, true, true},
      {"none",
       {"aSaveWinPos", "aSaveWinSize", "aSaveList", "aSaveExpr", "aSaveVars"},
       1,
       false,
       false,
       false,
       false,
       false},
      {"position and history",
       {"aSaveWinSize", "aSaveExpr", "aSaveVars"},
       22,
       true,
       false,
       false,
       false,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Every part is in the file before, so that a part not saved must be erased.
    QFile::remove(QString::fromStdString(ini_));
    {
      // The first start writes every part with the default options, so a part left out by the
      // second save must be erased from the file.
      auto form = Open();
      Run(*form, "$def a 1");
      Parts(*form).edit->setText("a");
      Action(*form, "aExit")->trigger();
    }
    {
      auto form = Open();
      // Each option starts checked, so one trigger turns it off.
      for (const char* option : row.off) Action(*form, option)->trigger();
      Action(*form, "aExit")->trigger();
    }
    const IniFile file(ini_);
    EXPECT_EQ(file.ReadInteger("Main", "SaveConf", 0), row.saveConf);
    EXPECT_EQ(file.ValueExists("Window", "Left"), row.position);
    EXPECT_EQ(file.ValueExists("Window", "Top"), row.position);
    EXPECT_EQ(file.ValueExists("Window", "Width"), row.size);
    EXPECT_EQ(file.ValueExists("Window", "Maximized"), row.size);
    EXPECT_EQ(file.ValueExists("Window", "Expression"), row.expression);
    EXPECT_EQ(file.SectionExists("Vars"), row.variables);
    EXPECT_EQ(file.SectionExists("HistoryList"), row.history);

    auto form = Open();
    EXPECT_EQ(Action(*form, "aSaveWinPos")->isChecked(), row.position);
    EXPECT_EQ(Action(*form, "aSaveWinSize")->isChecked(), row.size);
    EXPECT_EQ(Action(*form, "aSaveExpr")->isChecked(), row.expression);
    EXPECT_EQ(Action(*form, "aSaveVars")->isChecked(), row.variables);
    EXPECT_EQ(Action(*form, "aSaveList")->isChecked(), row.history);
    // One history entry came from "$def a 1"; the expression restored is "a".
    EXPECT_EQ(Count(Parts(*form).list), row.history ? 1 : 0);
    EXPECT_EQ(Parts(*form).edit->text(), row.expression ? "a" : "");
  }
}

TEST_F(MainFormTest, WithoutTheHistoryOptionTheNextStartShowsAnEmptyList) {
  {
    auto form = Open();
    Run(*form, "1+1");
    Action(*form, "aExit")->trigger();
  }
  {
    auto form = Open();
    ASSERT_EQ(Count(Parts(*form).list), 1);
    Action(*form, "aSaveList")->trigger();
    Action(*form, "aExit")->trigger();
  }
  EXPECT_FALSE(IniFile(ini_).SectionExists("HistoryList"));
  auto form = Open();
  EXPECT_EQ(Count(Parts(*form).list), 0);
  EXPECT_FALSE(Action(*form, "aSaveList")->isChecked());
  // Turning one option off leaves the others on.
  EXPECT_TRUE(Action(*form, "aSaveVars")->isChecked());
}

TEST_F(MainFormTest, SettingsThatCannotBeWrittenAskBeforeQuitting) {
  const QString folder = dir_.path();
  enum Way { ExitAction, CloseWindow, CloseCommand };
  struct {
    const char* what;
    // False means the folder is made read-only while no settings file exists, so the file cannot
    // be created.
    bool fileExists;  // a read-only file; otherwise a read-only folder without the file
    Way way;
    bool quitAnyway;
  } const rows[] = {
      {"file, aExit, stay", true, ExitAction, false},
      {"file, aExit, quit", true, ExitAction, true},
      {"file, closing, stay", true, CloseWindow, false},
      {"file, closing, quit", true, CloseWindow, true},
      {"file, $close, stay", true, CloseCommand, false},
      {"file, $close, quit", true, CloseCommand, true},
      {"folder, aExit, stay", false, ExitAction, false},
      {"folder, closing, quit", false, CloseWindow, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QFile::remove(QString::fromStdString(ini_));
    // With the file present, its exact bytes must survive the failed save.
    if (row.fileExists) WriteBytes(ini_, "[Main]\r\nSaveConf=2310\r\n");
    const QByteArray before = ReadBytes(ini_);
    errors_.clear();
    quitAsked_ = 0;
    quitAnswer_ = row.quitAnyway;

    auto form = OpenShown();
    Run(*form, "1+1");
    {
      FileModesEnforced enforced;
      // GTEST_SKIP here ends the whole test, not just this row.
      if (!enforced.Effective()) GTEST_SKIP() << "file modes are not enforced here";
      if (row.fileExists)
        chmod(ini_.c_str(), 0444);
      else
        chmod(folder.toLocal8Bit().constData(), 0555);
      switch (row.way) {
        case ExitAction:
          Action(*form, "aExit")->trigger();
          break;
        case CloseWindow:
          form->close();
          break;
        case CloseCommand:
          Run(*form, "$close");
          break;
      }
      // Modes are restored inside this scope, before the checks, so later rows can write again and
      // the temporary folder can be removed at the end.
      chmod(folder.toLocal8Bit().constData(), 0755);
      chmod(ini_.c_str(), 0644);
    }
    // Exactly one error, naming the settings file, whichever way the window was closed.
    EXPECT_EQ(errors_,
              QStringList{"In " + QString::fromStdString(ini_) + " kann nicht geschrieben werden"});
    // The quit question comes once, after the error; its answer alone decides whether the window
    // closes.
    EXPECT_EQ(quitAsked_, 1);
    if (row.quitAnyway)
      EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    else
      EXPECT_TRUE(form->isVisible());
    // A $close that went ahead has its entry; one that stayed has none.
    EXPECT_EQ(Count(Parts(*form).list), row.way == CloseCommand && row.quitAnyway ? 2 : 1);
    EXPECT_EQ(ReadBytes(ini_), before);
  }
}

TEST_F(MainFormTest, ARefusedVariableIsReportedAndTheRestLoads) {
  // Both names are refused. The message for "xDIVy" is the name in capitals, "XDIVY", while "1X"
  // is reported unchanged.
  for (const char* name : {"1X", "xDIVy"}) {
    SCOPED_TRACE(name);
    WriteBytes(ini_, QByteArray("[Window]\r\nLeft=210\r\nTop=120\r\nWidth=450\r\nHeight=380\r\n"
                                "Expression=5*5\r\n"
                                "[Vars]\r\nCount=3\r\nName0=a\r\nValue0=1.5\r\nName1=") +
                         name +
                         "\r\nValue1=2\r\nName2=b\r\nValue2=3\r\n"
                         "[HistoryList]\r\nCount=1\r\nExpression0=1+1\r\nResult0=2\r\n");
    errors_.clear();
    auto form = Open();
    EXPECT_EQ(errors_, QStringList{QString(name) == "1X" ? "1X" : "XDIVY"});
    EXPECT_EQ(form->pos(), QPoint(210, 120));
    EXPECT_EQ(form->size(), QSize(450, 380));
    const TVarArray& vars = form->Calculator().Vars;
    // The refused variable at index 1 is skipped; the others keep their order, and the window,
    // expression and history load as well.
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].VarName, "a");
    EXPECT_EQ(vars[1].VarName, "b");
    EXPECT_EQ(Parts(*form).edit->text(), "5*5");
    EXPECT_EQ(Count(Parts(*form).list), 1);
    // The window must still show normally after a refused variable.
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
}

// ---------------------------------------------------------------- commands and export

const QByteArray kEmptyExport =
    "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n";

TEST_F(MainFormTest, ExportCommandWritesHistoryAndVariables) {
  auto form = Open();
  const Parts ui(*form);
  Run(*form, "1 + 2");
  Run(*form, "$def x 0.5");
  Run(*form, "7/0");
  Run(*form, "$title Wärme");
  const std::string out = Path("out.txt");
  Run(*form, QString::fromStdString("$export " + out));
  // Newest first, each entry as expression, tab and result, errors included. The 'ä' of "Wärme" is
  // written as the single byte 0xE4, as in Latin-1.
  EXPECT_EQ(ReadBytes(out),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t4\r\n"
            "$title W\xE4rme\tDone\r\n"
            "7/0\tERROR: Division durch 0\r\n"
            "$def x 0.5\tDone\r\n"
            "1+2\t3\r\n"
            "\r\n\r\nVARIABLES\r\n\r\nCount\t1\r\n"
            "x\t0.5\r\n");
  EXPECT_EQ(Text(ui.list, 0), E(QString::fromStdString("$export " + out), "Done"));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  // A folder that does not exist makes the export fail with a message; no entry is added (4
  // calculations plus the first $export make 5), and the edit line keeps the command.
  const QString bad = dir_.filePath("missing/out.txt");
  ui.edit->setText("$export " + bad);
  Action(*form, "aCalculate")->trigger();
  EXPECT_EQ(errors_, QStringList{"Datei " + bad + " kann nicht erstellt werden"});
  EXPECT_EQ(Count(ui.list), 5);
  EXPECT_EQ(ui.edit->text(), "$export " + bad);
}

TEST_F(MainFormTest, SaveListCommandWritesOnlyTheHistory) {
  {
    auto form = Open();
    Run(*form, "$def a 1");
    Parts(*form).edit->setText("a");
    Action(*form, "aSaveExpr")->trigger();  // SaveConf then differs from the default
    Action(*form, "aExit")->trigger();
  }
  ASSERT_TRUE(IniFile(ini_).SectionExists("Vars"));
  auto form = Open();
  Run(*form, "2*3");
  Run(*form, "$save list");
  const IniFile file(ini_);
  // 330 is the value the first start left after aSaveExpr was turned off; $save list writes that
  // same value.
  EXPECT_EQ(file.ReadInteger("Main", "SaveConf", 0), 2310 / 7);
  EXPECT_FALSE(file.SectionExists("Window"));
  EXPECT_FALSE(file.SectionExists("Vars"));
  // The file is written before the "$save list" entry is added: row 0 is "2*3" and row 1 is "$def
  // a 1" with its "Done".
  EXPECT_EQ(file.ReadInteger("HistoryList", "Count", 0), 2);
  EXPECT_EQ(file.ReadString("HistoryList", "Expression0", ""), "2*3");
  EXPECT_EQ(file.ReadString("HistoryList", "Result1", ""), "Done");
}

TEST_F(MainFormTest, CloseCommandSavesBeforeItsEntryAndClosesTheWindow) {
  auto form = OpenShown();
  const Parts ui(*form);
  Run(*form, "1+1");
  Enter(*form, "$close");
  EXPECT_EQ(Text(ui.list, 0), E("$close", "Done"));
  EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  const IniFile file(ini_);
  // The file holds only "1+1", because the save comes before the "$close" entry that the list
  // shows on top.
  EXPECT_EQ(file.ReadInteger("HistoryList", "Count", 0), 1);
  EXPECT_EQ(file.ReadString("HistoryList", "Expression0", ""), "1+1");
  // The expression saved is the command itself, so at the next start it is restored selected, as
  // the start tests check.
  EXPECT_EQ(file.ReadString("Window", "Expression", ""), "$close");
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainFormTest, ExportActionOffersTheLastNameAndACancelWritesNothing) {
  auto form = Open();
  const QString first = dir_.filePath("first.txt");
  exportAnswer_ = first;
  // With nothing calculated, the export holds only the two headings and two zero counts.
  Action(*form, "aExport")->trigger();
  EXPECT_EQ(ReadBytes(first.toStdString()), kEmptyExport);

  // An empty answer writes nothing but keeps the last chosen name, so both later dialogs are
  // offered it again.
  exportAnswer_.clear();
  QFile::remove(first);
  Action(*form, "aExport")->trigger();
  Action(*form, "aExport")->trigger();
  EXPECT_EQ(offeredNames_, (QStringList{"", first, first}));
  // The folder is left with no files at all; the window is never closed here, so no settings file
  // is written either.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

}  // namespace
