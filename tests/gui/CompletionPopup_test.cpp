// The completion list under the edit line, driven by keys as a user types:
// it opens for a name begun, Up/Down choose, Enter and Tab accept, Esc and
// typing on close it, and Enter with nothing chosen calculates at once. A
// screen reader finds it as a named list whose rows are the names.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTemporaryDir>
#include <memory>

#include "GuiTestSupport.h"
#include "HistoryEntry.h"
#include "LngPackArchive.h"
#include "kv_lng_utilities.h"

void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

// A key as the user types it: to whatever has the keyboard focus.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// The accessible node of that role and name under node, or nullptr.
QAccessibleInterface* FindAccessible(QAccessibleInterface* node, QAccessible::Role role,
                                     const QString& name) {
  if (!node) return nullptr;
  if (node->role() == role && node->text(QAccessible::Name) == name) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QAccessibleInterface* found = FindAccessible(node->child(i), role, name)) return found;
  return nullptr;
}

class CompletionPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TMainFormOptions o = TestOptions(dir_.filePath("KVCalc.INI").toStdString());
    o.Regional = TRegionalSettings{','};
    form_ = std::make_unique<TMainForm>(std::move(o));
    ASSERT_TRUE(ShowActive(form_.get()));
    edit_ = Parts(*form_).edit;
    history_ = Parts(*form_).list;
    popup_ = form_->findChild<QListWidget*>("lbCompletion");
    ASSERT_TRUE(popup_);
    edit_->setFocus();
    ASSERT_TRUE(WaitFor([this] { return edit_->hasFocus(); }));
  }
  void TearDown() override {
    QAccessible::setActive(false);
    if (form_) form_->close();
  }

  // The rows the list shows; empty while it is closed.
  QStringList Shown() const {
    QStringList rows;
    if (popup_->isVisible())
      for (int i = 0; i < popup_->count(); ++i) rows << popup_->item(i)->text();
    return rows;
  }
  // Types into an empty edit line.
  void TypeFresh(const QString& text) {
    edit_->clear();
    QTest::keyClicks(edit_, text);
  }
  size_t Entries() const { return form_->Calculator().History.Count(); }

  QTemporaryDir dir_;
  std::unique_ptr<TMainForm> form_;
  QLineEdit* edit_ = nullptr;
  QListView* history_ = nullptr;
  QListWidget* popup_ = nullptr;
};

const QStringList kSq{"SQR(x)", "SQRT(x)"};

TEST_F(CompletionPopupTest, AScreenReaderReadsTheListForSqAsNamedListItems) {
  QAccessible::setActive(true);
  QTest::keyClicks(edit_, "SQ");
  ASSERT_EQ(Shown(), kSq);
  EXPECT_TRUE(edit_->hasFocus()) << "the list takes no focus";

  QAccessibleInterface* list = FindAccessible(QAccessible::queryAccessibleInterface(form_.get()),
                                              QAccessible::List, "Vervollständigung");
  ASSERT_TRUE(list) << "the window's tree holds the list by its name";
  EXPECT_FALSE(list->state().invisible);
  QStringList names, descriptions;
  for (int i = 0; i < list->childCount(); ++i) {
    QAccessibleInterface* row = list->child(i);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    names << row->text(QAccessible::Name);
    descriptions << row->text(QAccessible::Description);
  }
  EXPECT_EQ(names, kSq);
  EXPECT_EQ(descriptions, QStringList({"SQR(Basis)", "SQRT(Radiand)"})) << "the catalog's captions";

  // A translated name is read from the next opening on.
  form_->Calculator().MessageTable.ReplaceTexts({{"CompletionList", "Completion"}});
  Key(Qt::Key_Escape);
  TypeFresh("LO");
  EXPECT_EQ(popup_->accessibleName(), "Completion");
}

TEST_F(CompletionPopupTest, KeysChooseAndAcceptWithoutCalculating) {
  const struct {
    const char* keys;
    std::vector<Qt::Key> press;
    QString text;  // caret at its end
  } cases[] = {
      {"Tab", {Qt::Key_Tab}, "2*SQR("},
      {"Down, Enter", {Qt::Key_Down, Qt::Key_Enter}, "2*SQR("},
      {"Down, Down, Return", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "2*SQRT("},
      {"Down, Down, Tab", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Tab}, "2*SQRT("},
      {"Up chooses the last", {Qt::Key_Up, Qt::Key_Return}, "2*SQRT("},
      {"Down past the last chooses nothing; Tab takes the first",
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Tab},
       "2*SQR("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TypeFresh("2*sq");
    ASSERT_EQ(Shown(), kSq);
    for (Qt::Key k : c.press) Key(k);
    EXPECT_EQ(edit_->text(), c.text);
    EXPECT_EQ(edit_->cursorPosition(), c.text.size());
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Entries(), 0u) << "accepting calculates nothing";
    EXPECT_TRUE(edit_->hasFocus());
  }
  // Undo takes the completion back to what was typed.
  TypeFresh("2*sq");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit_->text(), "2*sq");
}

TEST_F(CompletionPopupTest, EnterWithNothingChosenClosesAndCalculatesOnce) {
  QTest::keyClicks(edit_, "$def sqa 3");
  Key(Qt::Key_Return);
  ASSERT_EQ(Entries(), 1u);
  TypeFresh("2*sq");
  ASSERT_EQ(Shown(), (QStringList{"sqa", "SQR(x)", "SQRT(x)"}));
  EXPECT_EQ(popup_->item(0)->data(Qt::AccessibleDescriptionRole).toString(), "3");
  Key(Qt::Key_Down);
  Key(Qt::Key_Up);  // back to nothing chosen
  Key(Qt::Key_Return);
  EXPECT_TRUE(Shown().isEmpty());
  ASSERT_EQ(Entries(), 2u) << "one calculation, in the same key press";
  EXPECT_EQ(EntryExpression(form_->Calculator().History[0]), "2*sq");

  // Accepting the variable, then Enter calculates with it.
  TypeFresh("2*sq");
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  ASSERT_EQ(edit_->text(), "2*sqa");
  Key(Qt::Key_Return);
  ASSERT_EQ(Entries(), 3u);
  EXPECT_EQ(EntryResult(form_->Calculator().History[0]), "6");
}

TEST_F(CompletionPopupTest, SlipsCloseTheListAndLoseNothing) {
  // Esc closes it; typing on in the same word keeps it closed, a new word opens it.
  TypeFresh("2*L");
  ASSERT_FALSE(Shown().isEmpty());
  Key(Qt::Key_Escape);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(popup_->count(), 0) << "no rows left for a reader to find";
  EXPECT_EQ(edit_->text(), "2*L");
  QTest::keyClicks(edit_, "O");
  EXPECT_TRUE(Shown().isEmpty()) << "dismissed for this word";
  QTest::keyClicks(edit_, "G2(1)+SQ");
  EXPECT_EQ(Shown(), kSq);

  // Typing on: a bracket ends the word; a complete name offers nothing more.
  QTest::keyClicks(edit_, "R");
  EXPECT_TRUE(Shown().isEmpty()) << "SQR is a name in full";
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Shown(), kSq) << "Backspace makes it a beginning again";
  QTest::keyClicks(edit_, "(");
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(edit_->text(), "2*LOG2(1)+SQ(");

  // The caret moved: closed, the text kept.
  TypeFresh("SQ");
  Key(Qt::Key_Left);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(edit_->text(), "SQ");

  // Alt takes the focus to the menu bar: closed, nothing typed is lost.
  TypeFresh("SQ");
  QTest::keyPress(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::NoModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(edit_->text(), "SQ");
  edit_->setFocus();

  // A paste is an edit like typing.
  edit_->clear();
  QGuiApplication::clipboard()->setText("2*LO");
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Shown(), (QStringList{"LOG10(x)", "LOG2(x)", "LOGN(a,b)"}));
  Key(Qt::Key_Escape);
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(CompletionPopupTest, NeverOpensForDigitsCompleteNamesOrNoMatch) {
  for (const char* text : {"12", "1E5", "7DIV2", "PI", "x", "2*SIN", "XYZ", "$def sq 1"}) {
    TypeFresh(text);
    EXPECT_TRUE(Shown().isEmpty()) << text;
  }
}

TEST_F(CompletionPopupTest, WhileClosedTheEditKeysWorkAsEver) {
  QTest::keyClicks(edit_, "1+2");
  Key(Qt::Key_Return);
  TypeFresh("SQ");
  Key(Qt::Key_Escape);
  // Up recalls the earlier input, Down goes to the history.
  Key(Qt::Key_Up);
  EXPECT_EQ(edit_->text(), "1+2");
  Key(Qt::Key_Down);
  EXPECT_TRUE(history_->hasFocus());
  // A recalled line never opens the list, even one that ends in a name begun.
  edit_->setFocus();
  TypeFresh("SQ");
  Key(Qt::Key_Return);
  TypeFresh("1");
  Key(Qt::Key_Up);
  EXPECT_EQ(edit_->text(), "SQ");
  EXPECT_TRUE(Shown().isEmpty());
  Key(Qt::Key_Up);
  EXPECT_EQ(edit_->text(), "1+2") << "Up goes on recalling";
}

// With type-and-see switched off the edit line is the plain one: no list,
// and Tab and Up are the keys they always were.
TEST_F(CompletionPopupTest, ThePreviewSwitchedOffTakesTheListWithIt) {
  TypeFresh("SQ");
  ASSERT_FALSE(Shown().isEmpty());
  Action(*form_, "aPreview")->trigger();
  EXPECT_TRUE(Shown().isEmpty()) << "an open list closes with the switch";
  TypeFresh("SQ");
  EXPECT_TRUE(Shown().isEmpty());
  Key(Qt::Key_Tab);
  EXPECT_EQ(edit_->text(), "SQ") << "Tab accepted nothing";
  Action(*form_, "aPreview")->trigger();
  TypeFresh("SQ");
  EXPECT_FALSE(Shown().isEmpty());
}

TEST_F(CompletionPopupTest, TheHistoryTakingFocusOrTheWindowHidingClosesIt) {
  TypeFresh("SQ");
  ASSERT_FALSE(Shown().isEmpty());
  history_->setFocus();
  ASSERT_TRUE(WaitFor([this] { return history_->hasFocus(); }));
  EXPECT_TRUE(Shown().isEmpty());

  edit_->setFocus();
  TypeFresh("SQ");
  ASSERT_FALSE(Shown().isEmpty());
  form_->hide();
  form_->show();
  EXPECT_TRUE(popup_->isHidden()) << "it does not come back with the window";

  form_->showMinimized();
  edit_->setText("LO");  // as a screen reader's tool might set it
  EXPECT_TRUE(popup_->isHidden()) << "never on a minimised window";
  form_->showNormal();
  ASSERT_TRUE(ShowActive(form_.get()));
  edit_->setFocus();
  TypeFresh("SQ");
  ASSERT_FALSE(Shown().isEmpty());
  form_.reset();  // the list goes with its window
}

TEST_F(CompletionPopupTest, TheExtendedSwitchFlippingWhileOpenChangesTheList) {
  TypeFresh("ARC");
  EXPECT_EQ(Shown(), QStringList{"ARCTAN(x)"});
  Action(*form_, "aExtended")->trigger();
  EXPECT_EQ(Shown(),
            (QStringList{"ARCCOS(x)", "ARCCOT(x)", "ARCOSH(x)", "ARCSIN(x)", "ARCTAN(x)"}));
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);  // ARCSIN
  Action(*form_, "aExtended")->trigger();
  EXPECT_EQ(Shown(), QStringList{"ARCTAN(x)"});
  Key(Qt::Key_Return);  // what was chosen is gone: nothing is chosen now
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(EntryExpression(form_->Calculator().History[0]), "ARC");
}

TEST_F(CompletionPopupTest, ALanguagePackageLoadedWhileOpenTranslatesTheNextList) {
  QAccessible::setActive(true);
  TypeFresh("SQ");
  ASSERT_EQ(Shown(), kSq);
  const std::string package = dir_.filePath("en.klp").toStdString();
  PackLngFolder(KV_TEST_DATA "/../../resources/lang/en", package,
                {"header.ini", "langfile.ini", "splash.png"});
  QTemporaryDir temp;
  const QByteArray oldTemp = qgetenv("TEMP");
  qputenv("TEMP", temp.path().toLocal8Bit());
  TLngLoadOptions options;
  options.ExecutablePath = "/usr/local/bin/KVCalc";
  options.ShowMessage = [](QMessageBox::Icon, const QString&, const QString& text) {
    ADD_FAILURE() << text.toStdString();
  };
  TLngPackInfo info;
  form_->Calculator().MessageTable.ReplaceTexts(
      LoadLngPack(package, {form_.get()}, {}, info, false, options));
  qputenv("TEMP", oldTemp);

  Key(Qt::Key_Backspace);
  QTest::keyClicks(edit_, "Q");
  ASSERT_EQ(Shown(), kSq);
  EXPECT_EQ(popup_->accessibleName(), "Completion");
  EXPECT_EQ(popup_->item(1)->data(Qt::AccessibleDescriptionRole).toString(), "SQRT(Radicand)");
  Key(Qt::Key_Tab);
  EXPECT_EQ(edit_->text(), "SQR(") << "the names themselves are never translated";
}

TEST_F(CompletionPopupTest, AClickOnARowAcceptsIt) {
  TypeFresh("1+sq");
  ASSERT_EQ(Shown(), kSq);
  QTest::mouseClick(popup_->viewport(), Qt::LeftButton, {},
                    popup_->visualItemRect(popup_->item(1)).center());
  EXPECT_TRUE(WaitFor([this] { return edit_->text() == "1+SQRT("; }))
      << edit_->text().toStdString();
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_TRUE(edit_->hasFocus());
}

}  // namespace
