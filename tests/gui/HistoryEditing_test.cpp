// Taking expressions and results back from the history, the edit actions on
// the list's side, history entries on the clipboard, and recalling earlier
// input in the edit line. Each test opens a fresh window on a settings file of
// its own; keys go to whichever control has the focus, as a user's would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "HistoryEditor.h"
#include "kv_calc_MainForm.h"

// Readable strings in failure messages.
void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kMarker = "ID_KVCALC_{1EA11E1E-D786-4C6C-9AE1-E9E55206E2EF}";

// An entry as the list holds it: expression, "¤", result.
QString E(const QString& expression, const QString& result) {
  return expression + QChar(0xA4) + result;
}

// Five entries, newest first, one with letters outside ASCII.
const QStringList kFive = {E("1+2", "3"), E("2*3", "6"), E("$title Wärme", "Done"),
                           E("1/0", "ERROR: Division durch 0"), E("7-4", "3")};

QList<int> SelectedRows(const QListView* list) {
  QList<int> rows;
  for (int i = 0; i < Count(list); ++i)
    if (IsSelected(list, i)) rows << i;
  return rows;
}

// Selects exactly `rows` and puts the focus frame on `focused` (-1: none)
// without touching the selection.
void Select(QListView* list, const QList<int>& rows, int focused) {
  list->clearSelection();
  list->selectionModel()->setCurrentIndex(
      focused < 0 ? QModelIndex() : list->model()->index(focused, 0),
      QItemSelectionModel::NoUpdate);
  for (int row : rows) SetSelected(list, row);
}

QString ClipboardText() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime ? mime->text() : QString();
}

// Puts text on the clipboard as another program would: plain text only.
void SetClipboard(const QString& text) {
  auto* mime = new QMimeData;
  mime->setText(text);
  QApplication::clipboard()->setMimeData(mime);
}

QString OwnClipboardText(const QStringList& entries) {
  QString text = kMarker + "\r\n";
  for (const QString& e : entries) text += e + "\r\n";
  return text;
}

QStringList Pick(const QStringList& from, const QList<int>& rows) {
  QStringList picked;
  for (int row : rows) picked << from[row];
  return picked;
}

class HistoryEditingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Shown and active, so that focus and window-wide shortcuts work.
  std::unique_ptr<TMainForm> OpenShown(const QStringList& entries = {}) {
    TMainFormOptions o = TestOptions();
    o.SettingsFile = dir_.filePath("KVCalc.INI").toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    o.AskQuitWithoutSaving = [](QWidget*) { return true; };
    auto form = std::make_unique<TMainForm>(std::move(o));
    std::vector<std::string> stored;
    for (const QString& e : entries) stored.push_back(e.toStdString());
    AppendEntries(*form, stored);
    EXPECT_TRUE(ShowActive(form.get()));
    return form;
  }

  void TearDown() override { EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString(); }

  QTemporaryDir dir_;
  QStringList errors_;
};

// ---------------------------------------------------------------- aGetExpr and aGetRes

TEST_F(HistoryEditingTest, GetExprAndGetResInsertTheChosenEntryAtTheCaret) {
  const QStringList entries = {E("2*3", "6"), E("1+1", "2"), E("7-4", "3")};
  enum Key { Ins, CtrlIns };
  struct {
    const char* what;
    QList<int> selected;
    int focused;
    bool fromList;  // the key is pressed in the list, else in the edit line
    Key key;
    QString text;
    int selStart, selLength;  // selLength 0: the caret at selStart
    QString expected;
    int caret;
  } const rows[] = {
      {"nothing selected: the newest result", {}, -1, false, Ins, "", 0, 0, "6", 1},
      {"nothing selected, focus frame elsewhere: still the newest",
       {},
       2,
       true,
       CtrlIns,
       "1+",
       2,
       0,
       "1+(2*3)",
       7},
      {"one selected", {1}, 1, true, CtrlIns, "", 0, 0, "(1+1)", 5},
      {"several selected: the focused one", {0, 2}, 2, true, Ins, "", 0, 0, "3", 1},
      {"focused one not selected, another is", {0}, 2, true, CtrlIns, "", 0, 0, "(7-4)", 5},
      {"caret inside the text", {}, -1, false, CtrlIns, "10", 1, 0, "1(2*3)0", 6},
      {"replaces the selection", {}, -1, false, Ins, "1+3*4", 2, 3, "1+6", 3},
      {"replaces a selection made right to left",
       {1},
       1,
       false,
       CtrlIns,
       "1+3*4",
       5,
       -3,
       "1+(1+1)",
       7},
      {"replaces the selection left behind in the edit line",
       {1},
       1,
       true,
       Ins,
       "1+3*4",
       2,
       3,
       "1+2",
       3},
  };
  auto form = OpenShown(entries);
  const Parts ui(*form);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ui.edit->setFocus();
    ui.edit->setText(row.text);
    if (row.selLength != 0)
      ui.edit->setSelection(row.selStart, row.selLength);
    else
      ui.edit->setCursorPosition(row.selStart);
    Select(ui.list, row.selected, row.focused);
    QWidget* target = row.fromList ? static_cast<QWidget*>(ui.list) : ui.edit;
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Insert,
                    row.key == CtrlIns ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(ui.edit->text(), row.expected);
    EXPECT_EQ(ui.edit->cursorPosition(), row.caret);
    EXPECT_FALSE(ui.edit->hasSelectedText());
    EXPECT_TRUE(ui.edit->hasFocus());
    EXPECT_EQ(Entries(ui.list), entries);
    EXPECT_EQ(SelectedRows(ui.list), row.selected);
  }
}

TEST_F(HistoryEditingTest, GetExprAndGetResOnAnEmptyListChangeNothing) {
  auto form = OpenShown();
  const Parts ui(*form);
  for (QAction* action : {Action(*form, "aGetExpr"), Action(*form, "aGetRes")}) {
    SCOPED_TRACE(action->objectName().toStdString());
    ui.edit->setText("12+34");
    ui.edit->setSelection(1, 2);
    action->trigger();
    EXPECT_EQ(ui.edit->text(), "12+34");
    EXPECT_EQ(ui.edit->selectedText(), "2+");
  }
}

TEST_F(HistoryEditingTest, DoubleClickOnAnEntryTakesItsExpression) {
  const QStringList entries = {E("2*3", "6"), E("1+1", "2"), E("7-4", "3")};
  auto form = OpenShown(entries);
  const Parts ui(*form);
  auto doubleClick = [&](int row) {
    const QRect r = ItemRect(ui.list, row);
    ASSERT_TRUE(r.isValid());
    // As the system delivers it: a click, then the second press as a double click.
    QWidget* viewport = ui.list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, r.center());
  };

  ui.edit->setText("2*");
  doubleClick(1);
  EXPECT_EQ(ui.edit->text(), "2*(1+1)");
  EXPECT_EQ(ui.edit->cursorPosition(), 7);
  EXPECT_TRUE(ui.edit->hasFocus());

  // The click moves the focus into the list; the part selected in the edit
  // line before is still what the expression replaces.
  ui.edit->setText("1+3*4");
  ui.edit->setSelection(2, 3);
  doubleClick(2);
  EXPECT_EQ(ui.edit->text(), "1+(7-4)");
  EXPECT_EQ(ui.edit->cursorPosition(), 7);
  EXPECT_FALSE(ui.edit->hasSelectedText());
  EXPECT_EQ(Entries(ui.list), entries);
}

// Leaving the edit line for the list and coming back keeps what was selected
// there, so that typing after a calculation still replaces the old line.
TEST_F(HistoryEditingTest, TheEditLineKeepsItsSelectionWhileTheListHasTheFocus) {
  auto form = OpenShown({E("1", "1")});
  const Parts ui(*form);
  ui.edit->setFocus();
  QTest::keyClicks(ui.edit, "2*3");
  QTest::keyClick(ui.edit, Qt::Key_Return);
  ASSERT_EQ(ui.edit->selectedText(), "2*3");
  QTest::keyClick(ui.edit, Qt::Key_Down);
  ASSERT_TRUE(ui.list->hasFocus());
  QTest::keyClick(ui.list, Qt::Key_Up);
  ASSERT_TRUE(ui.edit->hasFocus());
  QTest::keyClicks(ui.edit, "4");
  EXPECT_EQ(ui.edit->text(), "4");

  // A click into the edit line puts the caret where it lands.
  ui.edit->setSelection(0, 1);
  ui.list->setFocus();
  QTest::mouseClick(ui.edit, Qt::LeftButton, Qt::NoModifier, QPoint(ui.edit->width() - 4, 5));
  EXPECT_FALSE(ui.edit->hasSelectedText());
}

// ---------------------------------------------------------------- the clipboard

TEST_F(HistoryEditingTest, CopyPutsTheSelectedEntriesBehindTheMarkerWithCrLf) {
  struct {
    const char* what;
    QList<int> selected;
    QString text;
  } const rows[] = {
      {"nothing selected: the marker alone", {}, kMarker + "\r\n"},
      {"one", {2}, kMarker + "\r\n$title W\u00e4rme\u00a4Done\r\n"},
      {"top to bottom, gaps closed",
       {4, 0, 3},
       kMarker + "\r\n1+2\u00a43\r\n1/0\u00a4ERROR: Division durch 0\r\n7-4\u00a43\r\n"},
  };
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  ui.list->setFocus();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SetClipboard("before");
    Select(ui.list, row.selected, row.selected.isEmpty() ? -1 : row.selected.last());
    QTest::keyClick(ui.list, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), row.text);
    EXPECT_EQ(mime->data("text/plain"), row.text.toUtf8());
    EXPECT_EQ(Entries(ui.list), kFive);
    QList<int> selected = row.selected;
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(SelectedRows(ui.list), selected);
  }
}

// Expression | result per row, read as a word processor would read it.
QList<QStringList> HtmlTableCells(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  QList<QStringList> cells;
  QTextTable* table = nullptr;
  for (QTextBlock b = doc.begin(); b.isValid() && !table; b = b.next())
    table = QTextCursor(b).currentTable();
  if (!table) return cells;
  for (int r = 0; r < table->rows(); ++r) {
    QStringList row;
    for (int c = 0; c < table->columns(); ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      QTextCursor from = cell.firstCursorPosition();
      from.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      row << from.selectedText();
    }
    cells << row;
  }
  return cells;
}

TEST_F(HistoryEditingTest, CopyAndCutAlsoOfferATableWhileThePlainTextStaysExact) {
  const QStringList entries = {E("1<2", "a&b \"c\""), E("$title Wärme", "Done"), E("3", "3")};
  struct {
    const char* what;
    Qt::Key key;
  } const ways[] = {{"Ctrl+C", Qt::Key_C}, {"Ctrl+X", Qt::Key_X}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    auto form = OpenShown(entries);
    const Parts ui(*form);
    ui.list->setFocus();
    Select(ui.list, {0, 1}, 1);
    QTest::keyClick(ui.list, way.key, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), OwnClipboardText(entries.mid(0, 2)));
    ASSERT_TRUE(mime->hasHtml());
    EXPECT_EQ(HtmlTableCells(mime->html()),
              (QList<QStringList>{{"1<2", "a&b \"c\""}, {"$title Wärme", "Done"}}));
  }
}

TEST_F(HistoryEditingTest, PasteInsertsAtTheFirstSelectedEntryAndSelectionsMoveAlong) {
  struct {
    const char* what;
    QStringList before;
    QList<int> selected;
    QStringList pasted;
    QStringList after;
    QList<int> selectedAfter;
  } const rows[] = {
      {"entries 1 and 3 while 2 and 4 are selected",
       kFive,
       {2, 4},
       Pick(kFive, {1, 3}),
       {kFive[0], kFive[1], kFive[1], kFive[3], kFive[2], kFive[3], kFive[4]},
       {4, 6}},
      {"nothing selected: at the top",
       kFive.mid(0, 2),
       {},
       {E("9", "9")},
       {E("9", "9"), kFive[0], kFive[1]},
       {}},
      {"the last one selected",
       kFive.mid(0, 2),
       {1},
       {E("9", "9")},
       {kFive[0], E("9", "9"), kFive[1]},
       {2}},
      {"into an empty list, in order", {}, {}, kFive, kFive, {}},
      {"an empty line is an entry too",
       {E("x", "1")},
       {0},
       {"", E("a", "b")},
       {"", E("a", "b"), E("x", "1")},
       {2}},
      {"the marker alone adds nothing", kFive.mid(0, 2), {1}, {}, kFive.mid(0, 2), {1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto form = OpenShown(row.before);
    const Parts ui(*form);
    ui.list->setFocus();
    Select(ui.list, row.selected, row.selected.isEmpty() ? -1 : row.selected.first());
    SetClipboard(OwnClipboardText(row.pasted));
    QTest::keyClick(ui.list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Entries(ui.list), row.after);
    EXPECT_EQ(SelectedRows(ui.list), row.selectedAfter);
  }
}

TEST_F(HistoryEditingTest, PasteReadsAnyLineEndOfItsOwnText) {
  auto form = OpenShown();
  const Parts ui(*form);
  ui.list->setFocus();
  SetClipboard(kMarker + "\n" + E("a", "1") + "\r" + E("b", "2") + "\r\n\n" + E("c", "3"));
  Action(*form, "aPaste")->trigger();
  EXPECT_EQ(Entries(ui.list), (QStringList{E("a", "1"), E("b", "2"), "", E("c", "3")}));
}

TEST_F(HistoryEditingTest, ForeignClipboardContentIsIgnoredSilently) {
  const QString lower = kMarker.toLower();
  const struct {
    const char* what;
    QString text;
  } rows[] = {
      {"plain text", "1+2"},
      {"empty", ""},
      {"marker in other letter case", lower + "\r\n" + E("9", "9") + "\r\n"},
      {"marker behind a blank", " " + kMarker + "\r\n" + E("9", "9") + "\r\n"},
      {"marker with a trailing blank", kMarker + " \r\n" + E("9", "9") + "\r\n"},
      {"marker on the second line", "x\r\n" + kMarker + "\r\n" + E("9", "9") + "\r\n"},
  };
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  ui.list->setFocus();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Select(ui.list, {1, 3}, 3);
    SetClipboard(row.text);
    QTest::keyClick(ui.list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Entries(ui.list), kFive);
    EXPECT_EQ(SelectedRows(ui.list), (QList<int>{1, 3}));
  }
  {
    SCOPED_TRACE("no plain text at all");
    auto* mime = new QMimeData;
    mime->setHtml("<p>" + OwnClipboardText({E("9", "9")}) + "</p>");
    mime->setData("application/octet-stream", OwnClipboardText({E("9", "9")}).toUtf8());
    QApplication::clipboard()->setMimeData(mime);
    Action(*form, "aPaste")->trigger();
    EXPECT_EQ(Entries(ui.list), kFive);
  }
}

// ---------------------------------------------------------------- lines pasted into the edit line

// Text with line breaks pasted into the edit line, by any of the ways a user
// pastes: every non-blank line is entered on its own, in order, as if typed
// and entered; the edit line then holds the last line, selected as after
// Enter. The first line joins what stands before the caret, the last what
// stands behind the selection. Once, these made one entry "1+12+23+3 = 39".
TEST_F(HistoryEditingTest, PastedLinesAreEnteredOneByOne) {
  const std::function<void(QLineEdit*)> ways[] = {
      [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); },
      [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); },
      [](QLineEdit* edit) {
        // The context menu's Paste item.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                edit->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(edit, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        QAction* paste = EditMenuPasteItem(menu);
        ASSERT_TRUE(paste);
        menu->close();
        paste->trigger();
      },
  };
  const char* const names[] = {"Ctrl+V", "Shift+Ins", "context menu"};
  const struct {
    const char* what;
    QString clipboard;
    QString before;
    int selStart, selLength;
    QStringList entries;  // newest first
    QString last;
  } cases[] = {
      {"LF", "1+1\n2+2\n3+3", "", 0, 0, {E("3+3", "6"), E("2+2", "4"), E("1+1", "2")}, "3+3"},
      {"CR LF, blank lines and a final line end",
       "1+1\r\n\r\n  \r\n2*3\r\n",
       "",
       0,
       0,
       {E("2*3", "6"), E("1+1", "2")},
       "2*3"},
      {"CR only, around the caret", "3\r4", "2*+1", 2, 0, {E("4+1", "5"), E("2*3", "6")}, "4+1"},
      {"over a selection", "5\n6", "1+99-1", 2, 2, {E("6-1", "5"), E("1+5", "6")}, "6-1"},
  };
  auto form = OpenShown();
  const Parts ui(*form);
  for (size_t w = 0; w < std::size(ways); ++w) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(names[w]) + ": " + c.what);
      form->Calculator().History.Clear();
      SetClipboard(c.clipboard);
      ui.edit->setFocus();
      ui.edit->setText(c.before);
      if (c.selLength)
        ui.edit->setSelection(c.selStart, c.selLength);
      else
        ui.edit->setCursorPosition(c.selStart);
      ways[w](ui.edit);
      if (HasFatalFailure()) return;
      EXPECT_EQ(Entries(ui.list), c.entries);
      EXPECT_EQ(ui.edit->text(), c.last);
      EXPECT_EQ(ui.edit->selectedText(), c.last);
      EXPECT_TRUE(ui.edit->hasFocus());
    }
  }
}

// One line pastes into the edit line as it always did, and so does text of
// blank lines: nothing is calculated.
TEST_F(HistoryEditingTest, OneLinePastedIntoTheEditLineIsJustInserted) {
  const struct {
    const char* what;
    QString clipboard, expected;
  } cases[] = {
      {"one line", "7*6", "1+7*6"},
      {"blank lines only", "\n  \n", "1+\n  \n"},
  };
  auto form = OpenShown();
  const Parts ui(*form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetClipboard(c.clipboard);
    ui.edit->setFocus();
    ui.edit->setText("1+");
    QTest::keyClick(ui.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Count(ui.list), 0);
    EXPECT_EQ(ui.edit->text(), c.expected);
  }
}

// ---------------------------------------------------------------- typing in the list

// Types text key by key wherever the focus is, as a user does.
void TypeAtFocus(const QString& text) {
  for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// A character typed while the list has the focus lands in the edit line,
// replacing its selection as typing does; the list's own keys stay its own.
TEST_F(HistoryEditingTest, TypingInTheListGoesToTheEditLine) {
  auto form = OpenShown();
  const Parts ui(*form);
  ui.edit->setFocus();
  TypeAtFocus("1+2");
  QTest::keyClick(ui.edit, Qt::Key_Return);
  ASSERT_EQ(Entries(ui.list), QStringList{E("1+2", "3")});

  QTest::keyClick(ui.edit, Qt::Key_Down);
  ASSERT_TRUE(ui.list->hasFocus());
  TypeAtFocus("7*6");
  EXPECT_TRUE(ui.edit->hasFocus());
  EXPECT_EQ(ui.edit->text(), "7*6") << "the selected old line is replaced";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(Entries(ui.list), (QStringList{E("7*6", "42"), E("1+2", "3")}));

  // A blank and a capital letter (Shift) are typed too; Ctrl+letter is not.
  QTest::keyClick(ui.edit, Qt::Key_Down);
  QTest::keyClick(ui.list, Qt::Key_Space);
  EXPECT_TRUE(ui.edit->hasFocus());
  EXPECT_EQ(ui.edit->text(), " ");
  ui.list->setFocus();
  QTest::keyClick(ui.list, 'P', Qt::ShiftModifier);
  EXPECT_EQ(ui.edit->text(), " P");

  // The list's keys: moving, extending the selection, Del.
  ui.list->setFocus();
  SetCurrentRow(ui.list, 0, QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(ui.list, Qt::Key_End);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_EQ(CurrentRow(ui.list), 1);
  QTest::keyClick(ui.list, Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(SelectedRows(ui.list), (QList<int>{0, 1}));
  QTest::keyClick(ui.list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_EQ(ui.edit->text(), " P");
  QTest::keyClick(ui.list, Qt::Key_Delete);
  EXPECT_EQ(Count(ui.list), 0);
  EXPECT_EQ(ui.edit->text(), " P");
}

// ---------------------------------------------------------------- aCopyResult

// Ctrl+Shift+C, from the list or the edit line: the chosen entry's result
// alone, plain text; the focused one when any is selected, else the newest.
TEST_F(HistoryEditingTest, CopyResultPutsTheChosenResultAloneOnTheClipboard) {
  const struct {
    const char* what;
    QList<int> selected;
    int focused;
    bool fromList;
    QString expected;
  } cases[] = {
      {"nothing selected: the newest", {}, -1, false, "3"},
      {"the focused of the selected", {1, 3}, 3, true, "ERROR: Division durch 0"},
      {"from the edit line too", {2}, 2, false, "Done"},
      {"focus frame without selection: the newest", {}, 3, true, "3"},
  };
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetClipboard("before");
    Select(ui.list, c.selected, c.focused);
    QWidget* target = c.fromList ? static_cast<QWidget*>(ui.list) : ui.edit;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ClipboardText(), c.expected);
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_EQ(Entries(ui.list), kFive);  // nothing else changes
  }
  auto* item = form->findChild<QMenu*>("hmEdit")->findChild<QAction*>("Resultatkopieren1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "Resultat kopieren\t" +
                              QKeySequence("Ctrl+Shift+C").toString(QKeySequence::NativeText));

  // An empty list leaves the clipboard alone.
  form->Calculator().History.Clear();
  SetClipboard("before");
  Action(*form, "aCopyResult")->trigger();
  EXPECT_EQ(ClipboardText(), "before");
}

// After a calculation, Ctrl+Shift+C in the edit line copies the result just
// shown, not that of an older entry the list kept selected; from the list it
// is the entry chosen there.
TEST_F(HistoryEditingTest, CopyResultAfterACalculationTakesTheNewResult) {
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  Select(ui.list, {2}, 2);
  ui.edit->setFocus();
  TypeAtFocus("7*6");
  QTest::keyClick(ui.edit, Qt::Key_Return);
  ASSERT_TRUE(IsSelected(ui.list, 3)) << "the old selection moved down with its entry";
  QTest::keyClick(ui.edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), "42");

  // Chosen in the list after the calculation: that entry's, from either side.
  ui.list->setFocus();
  Select(ui.list, {4}, 4);
  QTest::keyClick(ui.list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), "ERROR: Division durch 0");
  ui.edit->setFocus();
  QTest::keyClick(ui.edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), "ERROR: Division durch 0");
}

// ---------------------------------------------------------------- find

// Ctrl+F opens a search line above the list; the list shows the entries whose
// expression or result holds the text, whatever the letter case; the actions
// on entries act on those shown; Esc clears the text and hides the line.
TEST_F(HistoryEditingTest, FindShowsMatchingEntriesAndTheEntryActionsActOnThem) {
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  auto* find = form->findChild<QLineEdit*>("ebFind");
  auto* count = form->findChild<QLabel*>("lblFindCount");
  ASSERT_TRUE(find && count);
  EXPECT_FALSE(find->isVisible());

  QTest::keyClick(ui.edit, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(find->isVisible());
  EXPECT_TRUE(find->hasFocus());
  EXPECT_GT(ui.list->geometry().top(), find->mapTo(ui.panel, QPoint(0, find->height())).y())
      << "the list makes room for the search line";
  const struct {
    const char* text;
    QList<int> shown;
  } cases[] = {
      {"3", {0, 1, 4}},       // in the expression or in the result
      {"DIVISION", {3}},      // any letter case
      {"w\u00e4rme", {2}},    // beyond ASCII too
      {"", {0, 1, 2, 3, 4}},  // no text: everything, in order
      {"xyz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    find->setText(QString::fromUtf8(c.text));
    QStringList expected;
    for (int i : c.shown) expected << kFive[i];
    EXPECT_EQ(Entries(ui.list), expected);
    EXPECT_EQ(count->text(), QString("%1 Treffer").arg(c.shown.size()));
  }

  find->setText("3");
  // Ctrl+Ins takes the focused entry shown, not the one at that row of the history.
  ui.list->setFocus();
  Select(ui.list, {2}, 2);
  Action(*form, "aGetExpr")->trigger();
  EXPECT_EQ(ui.edit->text(), "(7-4)");
  // Copy takes the entries shown and selected only.
  ui.list->setFocus();
  QTest::keyClick(ui.list, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(ui.list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipboardText(), OwnClipboardText(Pick(kFive, {0, 1, 4})));
  // Delete removes the entry shown; the next one shown takes the focus.
  Select(ui.list, {1}, 1);
  QTest::keyClick(ui.list, Qt::Key_Delete);
  EXPECT_EQ(Entries(ui.list), Pick(kFive, {0, 4}));
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{1});
  EXPECT_EQ(count->text(), "2 Treffer");
  // A new result that matches shows at once.
  ui.edit->setText("1+2");
  Action(*form, "aCalculate")->trigger();
  EXPECT_EQ(Entries(ui.list), (QStringList{E("1+2", "3"), kFive[0], kFive[4]}));

  find->setFocus();
  QTest::keyClick(find, Qt::Key_Escape);
  EXPECT_FALSE(find->isVisible());
  EXPECT_EQ(find->text(), "");
  EXPECT_EQ(Entries(ui.list), (QStringList{E("1+2", "3")} + Pick(kFive, {0, 2, 3, 4})));
  EXPECT_EQ(ui.list->geometry().top(), ui.edit->geometry().bottom() + 1 + 8);
}

// Enter in the search line goes to the first entry shown and calculates
// nothing; so does Down. With nothing shown the line keeps the focus.
// Expressions keep a full stop, results the locale's separator: a decimal
// comma typed into the search line finds both, and so does a full stop.
TEST_F(HistoryEditingTest, FindIgnoresWhichDecimalSeparatorWasTyped) {
  const QStringList entries = {E("1.5*2", "3"), E("5/2", "2,5"), E("15+1", "16"),
                               E("MAX(1;2.5)", "2,5")};
  auto form = OpenShown(entries);
  const Parts ui(*form);
  QTest::keyClick(ui.edit, Qt::Key_F, Qt::ControlModifier);
  auto* find = form->findChild<QLineEdit*>("ebFind");
  ASSERT_TRUE(find && find->hasFocus());
  const struct {
    const char* typed;
    QList<int> shown;
  } cases[] = {
      {"1,5", {0}}, {"1.5", {0}}, {"2,5", {1, 3}}, {"2.5", {1, 3}}, {"15", {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    find->clear();
    TypeAtFocus(c.typed);
    EXPECT_EQ(Entries(ui.list), Pick(entries, c.shown));
  }
}

TEST_F(HistoryEditingTest, EnterInTheSearchLineGoesToTheFirstEntryShown) {
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  auto* find = form->findChild<QLineEdit*>("ebFind");
  ASSERT_TRUE(find);
  ui.edit->setText("1+1");
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down}) {
    SCOPED_TRACE(key);
    QTest::keyClick(ui.edit, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find->hasFocus());
    find->setText("DIVISION");
    QTest::keyClick(find, key);
    EXPECT_TRUE(ui.list->hasFocus());
    EXPECT_EQ(ui.list->currentIndex().row(), 0);
    EXPECT_EQ(ui.list->currentIndex().data().toString(), kFive[3]);
    EXPECT_EQ(form->Calculator().History.Count(), 5u) << "nothing calculated";
    find->setText("xyz");
    find->setFocus();
    QTest::keyClick(find, key);
    EXPECT_TRUE(find->hasFocus());
    EXPECT_EQ(form->Calculator().History.Count(), 5u);
    QTest::keyClick(find, Qt::Key_Escape);
  }
  EXPECT_EQ(ui.edit->text(), "1+1");
}

TEST_F(HistoryEditingTest, CutCopiesRemovesAndLeavesNothingSelected) {
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  ui.list->setFocus();
  Select(ui.list, {1, 3}, 3);
  QTest::keyClick(ui.list, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(ClipboardText(), OwnClipboardText(Pick(kFive, {1, 3})));
  EXPECT_EQ(Entries(ui.list), Pick(kFive, {0, 2, 4}));
  EXPECT_TRUE(SelectedRows(ui.list).isEmpty());

  // Pasted with nothing selected, the entries come back at the top.
  QTest::keyClick(ui.list, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Entries(ui.list), Pick(kFive, {1, 3, 0, 2, 4}));

  // All of them, and once more on the empty list: the marker alone.
  QTest::keyClick(ui.list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(ui.list), (QList<int>{0, 1, 2, 3, 4}));
  QTest::keyClick(ui.list, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Count(ui.list), 0);
  EXPECT_EQ(ClipboardText(), OwnClipboardText(Pick(kFive, {1, 3, 0, 2, 4})));
  QTest::keyClick(ui.list, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(ClipboardText(), kMarker + "\r\n");
}

TEST_F(HistoryEditingTest, EditActionsFromMenuAndToolbarWorkOnTheListWhenItHasTheFocus) {
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  ui.edit->setText("1+2");
  ui.list->setFocus();
  Action(*form, "aSelectAll")->trigger();
  EXPECT_EQ(SelectedRows(ui.list), (QList<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(ui.edit->hasSelectedText());
  Select(ui.list, {4}, 4);
  Action(*form, "aCopy")->trigger();
  EXPECT_EQ(ClipboardText(), OwnClipboardText({kFive[4]}));
  Select(ui.list, {0}, 0);
  Action(*form, "aPaste")->trigger();
  EXPECT_EQ(Entries(ui.list).first(), kFive[4]);
  Action(*form, "aDelete")->trigger();
  EXPECT_EQ(Entries(ui.list), Pick(kFive, {4, 1, 2, 3, 4}));
  EXPECT_EQ(ui.edit->text(), "1+2");
}

// ---------------------------------------------------------------- deleting

TEST_F(HistoryEditingTest, DeleteSelectsTheEntryThatTakesTheFocusedOnesPlace) {
  struct {
    const char* what;
    QList<int> selected;
    int focused;
    QList<int> left;  // indexes into kFive
    QList<int> selectedAfter;
  } const rows[] = {
      {"focused one below the new end", {1, 3}, 1, {0, 2, 4}, {1}},
      {"focused one beyond the new end: the last", {1, 3}, 3, {0, 2, 4}, {2}},
      {"the last one while focused: the new last", {4}, 4, {0, 1, 2, 3}, {3}},
      {"the first one", {0}, 0, {1, 2, 3, 4}, {0}},
      {"focused one not selected", {2}, 0, {0, 1, 3, 4}, {0}},
      {"nothing selected: nothing deleted, nothing selected", {}, 2, {0, 1, 2, 3, 4}, {}},
      {"all: nothing left", {0, 1, 2, 3, 4}, 2, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto form = OpenShown(kFive);
    const Parts ui(*form);
    ui.list->setFocus();
    Select(ui.list, row.selected, row.focused);
    SetClipboard("before");
    QTest::keyClick(ui.list, Qt::Key_Delete);
    EXPECT_EQ(Entries(ui.list), Pick(kFive, row.left));
    EXPECT_EQ(SelectedRows(ui.list), row.selectedAfter);
    EXPECT_EQ(ClipboardText(), "before");
  }
}

TEST_F(HistoryEditingTest, DeleteInTheEditLineRemovesSelectionOrTheCharacterBehindTheCaret) {
  struct {
    const char* what;
    QString text;
    int selStart, selLength;
    QString expected;
    int caret;
  } const rows[] = {
      {"selection", "12+34", 1, 3, "14", 1},
      {"selection made right to left", "12+34", 4, -3, "14", 1},
      {"whole text", "12+34", 0, 5, "", 0},
      {"character behind the caret", "12+34", 2, 0, "1234", 2},
      {"at the end: nothing", "12+34", 5, 0, "12+34", 5},
      {"empty line", "", 0, 0, "", 0},
      {"one letter outside ASCII", "W\u00e4rme", 1, 0, "Wrme", 1},
  };
  auto form = OpenShown(kFive);
  const Parts ui(*form);
  ui.edit->setFocus();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ui.edit->setText(row.text);
    ui.edit->setSelection(row.selStart, row.selLength);
    Select(ui.list, {1}, 1);
    QTest::keyClick(ui.edit, Qt::Key_Delete);
    EXPECT_EQ(ui.edit->text(), row.expected);
    EXPECT_EQ(ui.edit->cursorPosition(), row.caret);
    EXPECT_FALSE(ui.edit->hasSelectedText());
    EXPECT_EQ(Entries(ui.list), kFive);
    EXPECT_EQ(SelectedRows(ui.list), QList<int>{1});
  }
}

TEST_F(HistoryEditingTest, EmptyListActionsChangeNothingButCopyWritesTheMarker) {
  auto form = OpenShown();
  const Parts ui(*form);
  ui.list->setFocus();
  SetClipboard("before");
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_A}) {
    QTest::keyClick(ui.list, key, key == Qt::Key_A ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(Count(ui.list), 0);
  }
  EXPECT_EQ(ClipboardText(), "before");
  QTest::keyClick(ui.list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipboardText(), kMarker + "\r\n");
  EXPECT_EQ(Count(ui.list), 0);
}

// ---------------------------------------------------------------- recalling input

TEST_F(HistoryEditingTest, UpAndPageUpStepBackThroughTheInputPageDownForward) {
  auto form = OpenShown();
  const Parts ui(*form);
  ui.edit->setFocus();
  // An empty history: nothing to recall.
  ui.edit->setText("5");
  QTest::keyClick(ui.edit, Qt::Key_Up);
  EXPECT_EQ(ui.edit->text(), "5");

  for (const char* typed : {"1+1", "(2", "$def a 1"}) {
    ui.edit->selectAll();
    QTest::keyClicks(ui.edit, typed);
    QTest::keyClick(ui.edit, Qt::Key_Return);
  }
  ui.edit->clear();
  QTest::keyClicks(ui.edit, "7-");  // unfinished
  struct {
    Qt::Key key;
    QString shown;
  } const steps[] = {
      {Qt::Key_Up, "$def a 1"}, {Qt::Key_PageUp, "(2"},   {Qt::Key_Up, "1+1"},
      {Qt::Key_Up, "1+1"},      {Qt::Key_PageDown, "(2"}, {Qt::Key_PageDown, "$def a 1"},
      {Qt::Key_PageDown, "7-"}, {Qt::Key_PageDown, "7-"}, {Qt::Key_PageUp, "$def a 1"},
      {Qt::Key_Up, "(2"},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(++n);
    QTest::keyClick(ui.edit, step.key);
    EXPECT_EQ(ui.edit->text(), step.shown);
    EXPECT_EQ(ui.edit->cursorPosition(), step.shown.size());
    EXPECT_TRUE(ui.edit->hasFocus());
  }
  EXPECT_EQ(Count(ui.list), 3);

  // Calculating starts over at the newest entry, now the recalled line.
  QTest::keyClick(ui.edit, Qt::Key_Return);
  ASSERT_EQ(Text(ui.list, 0), E("(2", "ERROR: Klammer(n) falsch gesetzt"));
  ui.edit->setText("8");
  QTest::keyClick(ui.edit, Qt::Key_Up);
  EXPECT_EQ(ui.edit->text(), "(2");
  QTest::keyClick(ui.edit, Qt::Key_Up);
  EXPECT_EQ(ui.edit->text(), "$def a 1");

  // Down still jumps into the list, onto the newest entry.
  QTest::keyClick(ui.edit, Qt::Key_Down);
  EXPECT_TRUE(ui.list->hasFocus());
  EXPECT_EQ(SelectedRows(ui.list), QList<int>{0});
  EXPECT_EQ(ui.edit->text(), "$def a 1");
}

// Entries deleted or pasted while stepping: the steps follow the list as it is now.
TEST_F(HistoryEditingTest, RecallFollowsTheListAfterItChanged) {
  auto form = OpenShown(Pick(kFive, {0, 1, 4}));
  const Parts ui(*form);
  ui.edit->setFocus();
  ui.edit->setText("draft");
  QTest::keyClick(ui.edit, Qt::Key_Up);
  QTest::keyClick(ui.edit, Qt::Key_Up);
  QTest::keyClick(ui.edit, Qt::Key_Up);
  ASSERT_EQ(ui.edit->text(), "7-4");

  ui.list->setFocus();
  Select(ui.list, {1, 2}, 2);
  QTest::keyClick(ui.list, Qt::Key_Delete);
  ASSERT_EQ(Entries(ui.list), QStringList{kFive[0]});
  ui.edit->setFocus();
  QTest::keyClick(ui.edit, Qt::Key_Up);
  EXPECT_EQ(ui.edit->text(), "1+2");
  QTest::keyClick(ui.edit, Qt::Key_PageDown);
  EXPECT_EQ(ui.edit->text(), "7-4") << "the line shown when the list changed";

  QTest::keyClick(ui.edit, Qt::Key_Up);
  ASSERT_EQ(ui.edit->text(), "1+2");
  SetClipboard(OwnClipboardText({E("9*9", "81")}));
  ui.list->setFocus();
  Select(ui.list, {}, -1);
  Action(*form, "aPaste")->trigger();
  ASSERT_EQ(Text(ui.list, 0), E("9*9", "81"));
  ui.edit->setFocus();
  ui.edit->setText("x");
  QTest::keyClick(ui.edit, Qt::Key_Up);
  EXPECT_EQ(ui.edit->text(), "9*9");
}

}  // namespace
