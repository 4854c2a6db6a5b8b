// The main window's edit keys after the user slipped: Alt pressed and let go,
// or a menu opened with Alt+D and closed with Esc, leaves the menu bar with
// the focus. Del, Ctrl+X, Ctrl+A, Ctrl+V must then still work where the user
// was (the edit line or the list), never on the history behind his back. Keys
// go to the focused window through Qt's own delivery, as typed keys do.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStyle>
#include <QTemporaryDir>
#include <memory>

#include "ClipboardEntries.h"
#include "GuiTestSupport.h"
#include "HistoryEntry.h"
#include "kv_calc_MainForm.h"

namespace {

QString E(const QString& expression, const QString& result) {
  return expression + QChar(0xA4) + result;
}

// A key as the user types it: to whatever has the keyboard focus.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

enum class Slip { AltTap, MenuOpenedAndEscaped };

const char* Name(Slip slip) {
  return slip == Slip::AltTap ? "Alt" : "Alt+D, Esc";
}

class MainFormKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TMainFormOptions o = TestOptions();
    o.SettingsFile = dir_.filePath("KVCalc.INI").toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    o.AskQuitWithoutSaving = [](QWidget*) { return true; };
    form_ = std::make_unique<TMainForm>(std::move(o));
    menuBar_ = form_->menuBar();
    // Alt alone reaches the menu bar only in styles that navigate with it.
    ASSERT_TRUE(
        menuBar_->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, menuBar_));
    ASSERT_TRUE(ShowActive(form_.get()));
    const Parts ui(*form_);
    for (const char* text : {"1+2", "4*5"}) {
      ui.edit->setText(text);
      Action(*form_, "aCalculate")->trigger();
    }
    ASSERT_EQ(Entries(ui.list), (QStringList{E("4*5", "20"), E("1+2", "3")}));
  }

  void TearDown() override {
    if (form_) form_->close();
  }

  // Leaves the menu bar with the focus, the way the user slipped.
  void DoSlip(Slip slip) {
    if (slip == Slip::AltTap) {
      QTest::keyPress(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::AltModifier);
      QTest::keyRelease(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::NoModifier);
    } else {
      Key(Qt::Key_D, Qt::AltModifier);
      ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
          << "Alt+D opened no menu";
      Key(Qt::Key_Escape);
      ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }
    QCoreApplication::processEvents();
    // The premise of every case: neither the edit line nor the list has it.
    ASSERT_EQ(QApplication::focusWidget(), menuBar_) << Name(slip);
  }

  QTemporaryDir dir_;
  QStringList errors_;
  std::unique_ptr<TMainForm> form_;
  QMenuBar* menuBar_ = nullptr;
};

struct EditCase {
  const char* keys;
  std::function<void()> press;
  // What a focused edit line makes of "12345" with "23" selected.
  QString text;
};

TEST_F(MainFormKeysTest, AfterTheMenuBarTookTheFocusEditKeysStillWorkInTheEditLine) {
  const Parts ui(*form_);
  const QString ours =
      QString::fromStdString(BuildClipboardText({"7*7\xC2\xA4"
                                                 "49"}));
  const EditCase cases[] = {
      {"Del", [] { Key(Qt::Key_Delete); }, "145"},
      {"Ctrl+X", [] { Key(Qt::Key_X, Qt::ControlModifier); }, "145"},
      {"Ctrl+A, Del",
       [] {
         Key(Qt::Key_A, Qt::ControlModifier);
         Key(Qt::Key_Delete);
       },
       ""},
      // Entries of ours on the clipboard: the list would take them as entries;
      // the edit line takes the one entry's expression at the caret.
      {"Ctrl+V", [] { Key(Qt::Key_V, Qt::ControlModifier); }, "17*745"},
  };
  for (Slip slip : {Slip::AltTap, Slip::MenuOpenedAndEscaped}) {
    for (const EditCase& c : cases) {
      SCOPED_TRACE(std::string(Name(slip)) + ", then " + c.keys);
      QGuiApplication::clipboard()->setText(ours);
      ui.list->clearSelection();
      SetCurrentRow(ui.list, 1, QItemSelectionModel::ClearAndSelect);
      ui.edit->setFocus();
      ui.edit->setText("12345");
      ui.edit->setSelection(1, 2);
      ASSERT_TRUE(WaitFor([&] { return ui.edit->hasFocus(); }));
      DoSlip(slip);
      if (HasFatalFailure()) return;
      c.press();
      EXPECT_EQ(Entries(ui.list), (QStringList{E("4*5", "20"), E("1+2", "3")}));
      EXPECT_TRUE(IsSelected(ui.list, 1)) << "the list's selection stays";
      EXPECT_EQ(ui.edit->text(), c.text);
      EXPECT_TRUE(ui.edit->hasFocus()) << "typing goes on in the edit line";
      if (c.keys == std::string("Ctrl+X")) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "23");
      }
    }
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// The other way round: the list had the focus last, so the keys work there.
TEST_F(MainFormKeysTest, AfterTheMenuBarTookTheFocusFromTheListEditKeysWorkOnTheList) {
  const Parts ui(*form_);
  for (Slip slip : {Slip::AltTap, Slip::MenuOpenedAndEscaped}) {
    SCOPED_TRACE(Name(slip));
    ui.edit->setText("12345");
    ui.list->setFocus();
    SetCurrentRow(ui.list, 0, QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(WaitFor([&] { return ui.list->hasFocus(); }));
    const int before = Count(ui.list);
    DoSlip(slip);
    if (HasFatalFailure()) return;
    Key(Qt::Key_Delete);
    EXPECT_EQ(Count(ui.list), before - 1);
    EXPECT_EQ(ui.edit->text(), "12345");
    EXPECT_TRUE(ui.list->hasFocus());
  }
}

// The easy mistake: entries copied from the list and pasted into the edit
// line. Enter makes one error entry of one line, never an entry with line
// breaks that a later copy would split into broken entries.
TEST_F(MainFormKeysTest, EntriesPastedIntoTheEditLineAreCalculatedAgainInTheirOrder) {
  const Parts ui(*form_);
  const QStringList before = Entries(ui.list);
  ASSERT_EQ(before.size(), 2);
  ui.list->setFocus();
  ui.list->selectAll();
  Key(Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(QGuiApplication::clipboard()->text().contains('\n'));
  ui.edit->setFocus();
  ui.edit->clear();
  Key(Qt::Key_V, Qt::ControlModifier);
  // Each entry's expression entered as if typed: no marker line, no line
  // break and no old result ever reaches an entry.
  EXPECT_EQ(Entries(ui.list), before + before);
  EXPECT_EQ(ui.edit->text(), QString::fromStdString(EntryExpression(before[0].toStdString())));
  for (const QString& entry : Entries(ui.list))
    EXPECT_FALSE(
        entry.contains('\n') || entry.contains('\r') ||
        entry.contains(QLatin1String(ClipboardMarker.data(), qsizetype(ClipboardMarker.size()))))
        << entry.toStdString();
}

}  // namespace
