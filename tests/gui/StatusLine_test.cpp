// The status line: the result while typing, hints, the marks in the edit
// line, the angle unit and the function set, and its option, which gives
// back the window without it.
#include "StatusLine.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "EditLineMarks.h"
#include "GuiTestSupport.h"
#include "ImportRunner.h"
#include "Preview.h"
#include "kv_calc_PlotForm.h"

namespace {

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
  return a ? a->text(kind) : QString("<none>");
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // QAccessible::setActive is process-wide and several tests switch it on, so it is switched off
  // after each one before the next test starts.
  void TearDown() override { QAccessible::setActive(false); }

  std::unique_ptr<TMainForm> Open() {
    // Every window reads and writes its settings in this test's own temporary folder, and comma is
    // the decimal separator, so results in the preview read like "0,5".
    TMainFormOptions o = TestOptions(dir_.filePath("KVCalc.INI").toStdString());
    TRegionalSettings regional;
    regional.DecimalSeparator = ',';
    o.Regional = regional;
    auto form = std::make_unique<TMainForm>(std::move(o));
    // EXPECT rather than ASSERT because the form must still be returned; a window that did not
    // become active still comes back, and the failure is reported.
    EXPECT_TRUE(ShowActive(form.get()));
    return form;
  }
  // The status-line parts are found by object name; each lookup is null when the name is absent,
  // which is why tests assert on them before use.
  static QStatusBar* Bar(TMainForm& form) { return form.findChild<QStatusBar*>("sbStatus"); }
  static QLabel* Preview(TMainForm& form) { return form.findChild<QLabel*>("lblPreview"); }
  static QToolButton* Button(TMainForm& form, const char* name) {
    return form.findChild<QToolButton*>(name);
  }
  // Selecting all first makes the keys replace the whole edit text, so every call sees only the
  // new text; no Return is pressed, so the text is only previewed.
  static void Type(TMainForm& form, const QString& text) {
    QLineEdit* edit = Parts(form).edit;
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  QTemporaryDir dir_;
};

TEST_F(StatusLineTest, TypingShowsWhatEnterWouldGiveAndAddsNoEntry) {
  auto form = Open();
  ASSERT_TRUE(Bar(*form) && Preview(*form));
  EXPECT_TRUE(Bar(*form)->isVisible());
  QAccessible::setActive(true);
  Type(*form, "6*7");
  EXPECT_EQ(Preview(*form)->text(), "= 42");
  // A screen reader reads it on request: the name stays, the description follows.
  EXPECT_EQ(AccessibleText(Preview(*form), QAccessible::Name), "Vorschau");
  EXPECT_EQ(AccessibleText(Preview(*form), QAccessible::Description), "= 42");
  Type(*form, "1/0");
  EXPECT_EQ(Preview(*form)->text(), "Division durch 0");
  // Typing alone left the history list empty.
  EXPECT_EQ(Count(Parts(*form).list), 0);

  // Enter adds the entry as ever; the preview stays with the edit text.
  QTest::keyClick(Parts(*form).edit, Qt::Key_Return);
  EXPECT_EQ(Entries(Parts(*form).list), QStringList{"1/0\u00A4ERROR: Division durch 0"});
  Type(*form, "$def r 2");
  EXPECT_EQ(Preview(*form)->text(), "Befehl: Variable r definieren");
  QTest::keyClick(Parts(*form).edit, Qt::Key_Return);
  Type(*form, "r*3");
  EXPECT_EQ(Preview(*form)->text(), "= 6");
}

TEST_F(StatusLineTest, CommandsAndRandomNumbersAreOnlyDescribed) {
  auto form = Open();
  Type(*form, "$title anders");
  // The title command was only described: the title is unchanged.
  EXPECT_EQ(form->windowTitle(), "Korvane Taschenrechner");
  Type(*form, "$close");
  EXPECT_EQ(Preview(*form)->text(), "Befehl: Programm beenden");
  // A short wait gives a close the chance to happen; the window still being visible shows $close
  // was only described and not run.
  QTest::qWait(50);
  EXPECT_TRUE(form->isVisible());
  // An unchanged RandomSeed afterwards proves the preview drew no random number.
  const uint32_t seed = RandomSeed;
  Type(*form, "RND(6)");
  EXPECT_EQ(Preview(*form)->text(), "Zufallszahl");
  EXPECT_EQ(RandomSeed, seed);
  EXPECT_EQ(Count(Parts(*form).list), 0);
}

TEST_F(StatusLineTest, AnExtendedFunctionGetsAHintAndItsNameAMark) {
  auto form = Open();
  QLineEdit* edit = Parts(*form).edit;
  QAccessible::setActive(true);
  // ARCSIN belongs to the extended set, which is off in a fresh window, so the preview gives a
  // hint instead of a value.
  Type(*form, "ARCSIN(0,5)");
  const QString hint = "ARCSIN ist eine erweiterte Funktion: Optionen → Erweiterte Funktionen";
  EXPECT_EQ(Preview(*form)->text(), hint);
  EXPECT_EQ(AccessibleText(Preview(*form), QAccessible::Description), hint);
  // Marked without touching text, caret or undo.
  // The name, and the bracket pair at the caret.
  EXPECT_EQ(EditLineMarks(edit), (QList<TEditLineMark>{{0, 6, TEditLineMark::Error},
                                                       {10, 1, TEditLineMark::Bracket},
                                                       {6, 1, TEditLineMark::Bracket}}));
  EXPECT_EQ(edit->text(), "ARCSIN(0,5)");
  EXPECT_EQ(edit->cursorPosition(), 11);
  EXPECT_FALSE(edit->hasSelectedText());
  EXPECT_TRUE(edit->isUndoAvailable());

  // Enter still gives the plain error entry.
  QTest::keyClick(edit, Qt::Key_Return);
  // The entry shows the expression with a point although it was typed with a comma.
  EXPECT_EQ(Entries(Parts(*form).list), QStringList{"ARCSIN(0.5)\u00A4ERROR: Syntax-Fehler"});

  // A click on the function set's switch in the status line is the menu's.
  Action(*form, "aExtended")->trigger();
  QToolButton* extended = Button(*form, "btnExtended");
  ASSERT_TRUE(extended);
  EXPECT_TRUE(extended->isVisible());
  EXPECT_EQ(extended->text(), "Erweitert");
  EXPECT_EQ(Preview(*form)->text(), "= 0,523598775598299");
  EXPECT_EQ(EditLineMarks(edit), (QList<TEditLineMark>{{10, 1, TEditLineMark::Bracket},
                                                       {6, 1, TEditLineMark::Bracket}}));
  // The button goes through the same action: one click turns the set off and hides the button
  // again.
  extended->click();
  EXPECT_FALSE(Action(*form, "aExtended")->isChecked());
  EXPECT_FALSE(extended->isVisible());
}

TEST_F(StatusLineTest, OpenBracketsAndTheFirstUnreadableCharacter) {
  auto form = Open();
  QLineEdit* edit = Parts(*form).edit;
  Type(*form, "SIN((1+2");
  // Both opening brackets are still unmatched.
  EXPECT_EQ(Preview(*form)->text(), "2 Klammern offen");
  Type(*form, "1+2#3");
  // The "#" sits at index 3; the preview counts from 1 and says 4, while the mark uses index 3.
  EXPECT_EQ(Preview(*form)->text(), "Syntax-Fehler an Stelle 4");
  EXPECT_EQ(EditLineMarks(edit), (QList<TEditLineMark>{{3, 1, TEditLineMark::Error}}));
  // Positions count characters, not bytes.
  edit->selectAll();
  edit->insert("ä+x+ö");  // typed keys of QTest know ASCII only
  // "ä" is index 0, reported as position 1; a count in UTF-8 bytes would place later characters
  // further right.
  EXPECT_EQ(Preview(*form)->text(), "Syntax-Fehler an Stelle 1");
  EXPECT_EQ(EditLineMarks(edit), (QList<TEditLineMark>{{0, 1, TEditLineMark::Error}}));
  Type(*form, "1+2");
  // A valid text clears every mark.
  EXPECT_TRUE(EditLineMarks(edit).isEmpty());
}

TEST_F(StatusLineTest, TheBracketPairingWithTheOneAtTheCaretIsMarked) {
  auto form = Open();
  QLineEdit* edit = Parts(*form).edit;
  // Caret at 7 after typing: the bracket before it, index 6, pairs with index 0; Left puts the
  // caret at 6, where index 5 pairs with 3; Home uses the bracket after the caret, index 0,
  // pairing with 6.
  Type(*form, "(1+(2))");
  const auto brackets = [](int a, int b) {
    return QList<TEditLineMark>{{a, 1, TEditLineMark::Bracket}, {b, 1, TEditLineMark::Bracket}};
  };
  EXPECT_EQ(EditLineMarks(edit), brackets(6, 0));
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_EQ(EditLineMarks(edit), brackets(5, 3));
  QTest::keyClick(edit, Qt::Key_Home);
  EXPECT_EQ(EditLineMarks(edit), brackets(0, 6));
  QTest::keyClick(edit, Qt::Key_Right);
  QTest::keyClick(edit, Qt::Key_Right);
  // At caret 2 neither neighbour, "1" or "+", is a bracket, so no mark is set.
  EXPECT_TRUE(EditLineMarks(edit).isEmpty());
  EXPECT_EQ(edit->text(), "(1+(2))");
  EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(StatusLineTest, LongTextsWaitForAPauseAndTheLongestAreSkipped) {
  auto form = Open();
  QLineEdit* edit = Parts(*form).edit;
  // A 1 followed by kPreviewAtOnceLength zeros is one character longer than what is previewed at
  // once, so "…" shows until the pause and then the power of ten.
  edit->setText("1" + QString(int(kPreviewAtOnceLength), '0'));
  EXPECT_EQ(Preview(*form)->text(), "…");
  ASSERT_TRUE(WaitFor([&] { return Preview(*form)->text() != "…"; }));
  EXPECT_EQ(Preview(*form)->text(), QString("= 1E%1").arg(kPreviewAtOnceLength));
  // One character past kPreviewMaxLength is never previewed, even after twice the pause.
  edit->setText(QString(int(kPreviewMaxLength) + 1, '1'));
  QTest::qWait(TStatusLine::kPauseMs * 2);
  EXPECT_EQ(Preview(*form)->text(), "…");
}

TEST_F(StatusLineTest, AngleUnitIsShownReadAndSwitchedAlsoInThePlot) {
  auto form = Open();
  QToolButton* angle = Button(*form, "btnAngleUnit");
  ASSERT_TRUE(angle);
  QAccessible::setActive(true);
  // A fresh window starts in radians; the button's accessible name is the unit and the plot
  // window's label shows the same.
  EXPECT_EQ(AccessibleText(angle, QAccessible::Name), "Bogenmaß");
  auto* plotAngle = form->PlotForm()->findChild<QLabel*>("lblPlotAngle");
  ASSERT_TRUE(plotAngle);
  EXPECT_EQ(plotAngle->text(), "Bogenmaß");
  Type(*form, "SIN(30)");
  // SIN(30) in radians is about -0,988; after the switch to degrees it becomes 0,5.
  EXPECT_EQ(Preview(*form)->text(), "= -0,988031624092862");

  angle->click();
  EXPECT_TRUE(Action(*form, "aDegrees")->isChecked());
  EXPECT_EQ(AccessibleText(angle, QAccessible::Name), "Grad");
  EXPECT_EQ(plotAngle->text(), "Grad");
  EXPECT_EQ(Preview(*form)->text(), "= 0,5");
  // The menu action switches back, and the status-line button follows it.
  Action(*form, "aDegrees")->trigger();
  EXPECT_EQ(angle->text(), "Bogenmaß");
}

// Grabs of the window with the option off and of the same window with no
// status bar at all (the window as it was before there was one) are equal.
TEST_F(StatusLineTest, SwitchedOffTheWindowIsTheOneWithoutIt) {
  auto form = Open();
  const Parts ui(*form);
  // Geometries before the switch, to compare against once the bar is hidden.
  const QRect edit = ui.edit->geometry(), button = ui.button->geometry(),
              list = ui.list->geometry();
  const int barHeight = Bar(*form)->height();
  ASSERT_GT(barHeight, 0);

  Action(*form, "aPreview")->trigger();
  EXPECT_FALSE(Bar(*form)->isVisible());
  // The layout follows the hidden bar only later, so the test waits for the list's height to
  // change.
  ASSERT_TRUE(WaitFor([&] { return ui.list->height() != list.height(); }));
  EXPECT_EQ(ui.edit->geometry(), edit);
  EXPECT_EQ(ui.button->geometry(), button);
  EXPECT_EQ(ui.list->geometry(), list.adjusted(0, 0, 0, barHeight)) << "the list takes it back";
  Type(*form, "1+2)");
  // The closing bracket without a partner would be marked with the option on; off, the edit line
  // carries no marks.
  EXPECT_TRUE(EditLineMarks(ui.edit).isEmpty());
  const QImage off = form->grab().toImage();

  form->setStatusBar(nullptr);  // deletes it
  QTest::qWait(50);
  EXPECT_EQ(ui.list->geometry(), list.adjusted(0, 0, 0, barHeight));
  EXPECT_TRUE(form->grab().toImage() == off);
}

TEST_F(StatusLineTest, TheOptionIsKeptOnlyOnceSwitchedOff) {
  const std::string ini = dir_.filePath("KVCalc.INI").toStdString();
  {
    auto form = Open();
    Action(*form, "aExit")->trigger();
  }
  // A session that never touched the option writes no Preview key.
  EXPECT_FALSE(ReadBytes(ini).contains("Preview"));
  {
    auto form = Open();
    EXPECT_TRUE(Action(*form, "aPreview")->isChecked());
    Action(*form, "aPreview")->trigger();
    Action(*form, "aExit")->trigger();
  }
  // Switching it off is written as Preview=0 with a CRLF line ending.
  EXPECT_TRUE(ReadBytes(ini).contains("Preview=0\r\n")) << ReadBytes(ini).toStdString();
  auto form = Open();
  EXPECT_FALSE(Action(*form, "aPreview")->isChecked());
  EXPECT_FALSE(Bar(*form)->isVisible());
  // The menu item carries the switch.
  auto* item = form->findChild<QAction*>("VorschaubeimTippen1");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
}

TEST_F(StatusLineTest, AnImportNoticeShowsTheBarForAWhileAlsoWhenSwitchedOff) {
  auto form = Open();
  Action(*form, "aPreview")->trigger();
  // An import notice shows the hidden bar with its message; clearing the message hides it again,
  // and switching the option back on shows it for good.
  ShowImportDone(form.get(), form->Calculator().MessageTable, 3);
  EXPECT_TRUE(Bar(*form)->isVisible());
  EXPECT_EQ(Bar(*form)->currentMessage(), "Einträge importiert: 3");
  Bar(*form)->clearMessage();
  EXPECT_FALSE(Bar(*form)->isVisible());
  Action(*form, "aPreview")->trigger();
  EXPECT_TRUE(Bar(*form)->isVisible());
}

}  // namespace
