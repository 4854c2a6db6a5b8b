// F1 never does nothing: where no program of the desktop opens the help page,
// the program's own help window shows it (back, forward, find), or a message
// naming the page when it is missing; links to outside addresses go to the
// desktop, with a message in the window when nothing takes them.
#include "HelpWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>

#include "GuiTestSupport.h"
#include "MessageTable.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"
#include "kv_lng_utilities.h"

// Google Test prints a value in a failed assertion through a PrintTo overload for its type; this
// one shows a QString as its text between quotes.
void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// A page with a table of contents, a second page and an outside link.
const char kPage[] =
    "<html><body><p><a href=\"#end\">Zum Ende</a> <a href=\"second.html\">Weiter</a> "
    "<a href=\"https://example.org/x\">Aussen</a></p>"
    "<p>Wurzel und Potenz.</p>"
    "<p style=\"margin-top:3000px\"><a name=\"end\"></a>Ende der Seite, noch eine Wurzel.</p>"
    "</body></html>";
// The page behind the "second.html" link; its words "Zweite Seite" show which page the browser
// holds.
const char kSecond[] = "<html><body><p>Zweite Seite</p></body></html>";

// Each test gets a fresh folder holding both pages and a help window whose desktop hook only
// records targets, so no test starts a real program.
class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    WriteBytes(dir_.filePath("help.html"), kPage);
    WriteBytes(dir_.filePath("second.html"), kSecond);
    // The hook answers with desktopTakes_ as it is at the time of the call, so a test can set the
    // flag between two clicks.
    help_.DesktopOpen = [this](const QUrl& target) {
      opened_ << target;
      return desktopTakes_;
    };
  }

  QTextBrowser* Browser() { return help_.findChild<QTextBrowser*>("tbHelp"); }
  QPushButton* Button(const char* name) { return help_.findChild<QPushButton*>(name); }
  // Clicks a link of the page as the browser reports it.
  void Click(const QString& href) { emit Browser()->anchorClicked(QUrl(href)); }

  // Members are destroyed in reverse order, so the window goes before the folder holding its
  // pages.
  QTemporaryDir dir_;
  THelpWindow help_;
  QList<QUrl> opened_;
  bool desktopTakes_ = false;
};

// The first page has no history, so Back starts disabled; a relative link is shown in this window
// without calling the desktop hook.
TEST_F(HelpWindowTest, ShowsThePageAndGoesBackAndForward) {
  const QUrl page = QUrl::fromLocalFile(dir_.filePath("help.html"));
  help_.ShowPage(page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help_));
  EXPECT_TRUE(Browser()->toPlainText().contains("Wurzel und Potenz"));
  EXPECT_TRUE(help_.Status().isEmpty());
  EXPECT_FALSE(Button("btnHelpBack")->isEnabled());

  Click("second.html");
  EXPECT_TRUE(Browser()->toPlainText().contains("Zweite Seite"));
  EXPECT_TRUE(opened_.isEmpty()) << "a page of our own opens here";
  ASSERT_TRUE(Button("btnHelpBack")->isEnabled());
  QTest::mouseClick(Button("btnHelpBack"), Qt::LeftButton);
  EXPECT_TRUE(Browser()->toPlainText().contains("Wurzel und Potenz"));
  ASSERT_TRUE(Button("btnHelpForward")->isEnabled());
  // Alt+Right, by keyboard alone.
  Browser()->setFocus();
  // Alt+Right is the keyboard's way forward in the history, the counterpart of Back.
  QTest::keyClick(Browser(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_TRUE(Browser()->toPlainText().contains("Zweite Seite"));
}

// The page holds "Wurzel" exactly twice (the paragraph and the text after the end anchor), so
// three searches go first, last and round to the first again; typing lower case still matches.
TEST_F(HelpWindowTest, FindGoesFromMatchToMatchAndRoundTheEnd) {
  help_.ShowPage(QUrl::fromLocalFile(dir_.filePath("help.html")));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help_));
  QTest::keyClick(Browser(), Qt::Key_F, Qt::ControlModifier);
  auto* find = help_.findChild<QLineEdit*>("ebHelpFind");
  ASSERT_TRUE(find->hasFocus());
  EXPECT_TRUE(find->isClearButtonEnabled()) << "the clear button comes with the showing";
  QTest::keyClicks(find, "wurzel");
  const int text = Browser()->toPlainText().indexOf("Wurzel und");
  const int last = Browser()->toPlainText().lastIndexOf("Wurzel");
  const int expected[] = {text, last, text};  // the third round the end
  for (int start : expected) {
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(Browser()->textCursor().selectionStart(), start);
    EXPECT_TRUE(help_.Status().isEmpty());
  }
  // A word the page lacks leaves the selection and writes a status that names the word.
  find->clear();
  QTest::keyClicks(find, "Quadratur");
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_TRUE(help_.Status().contains("Quadratur")) << help_.Status().toStdString();
}

// With the hook refusing, the outside address stays out of the browser: the page is kept and a
// visible status names the address.
TEST_F(HelpWindowTest, OutsideLinksGoToTheDesktopWithAMessageWhenNothingTakesThem) {
  help_.ShowPage(QUrl::fromLocalFile(dir_.filePath("help.html")));
  Click("https://example.org/x");
  ASSERT_EQ(opened_, QList<QUrl>{QUrl("https://example.org/x")});
  EXPECT_EQ(help_.Status(), "Kein Programm öffnet https://example.org/x.");
  EXPECT_TRUE(help_.findChild<QLabel*>("lblHelpStatus")->isVisible());
  EXPECT_TRUE(Browser()->toPlainText().contains("Wurzel und Potenz")) << "the page stays";

  // Now the hook accepts, so the mailto link is handed over, counted as the second target, and the
  // status is cleared and hidden.
  desktopTakes_ = true;
  Click("mailto:team@example.org");
  EXPECT_EQ(opened_.size(), 2);
  EXPECT_TRUE(help_.Status().isEmpty());
  EXPECT_FALSE(help_.findChild<QLabel*>("lblHelpStatus")->isVisible());
}

// A missing file is named twice: in the status and as the browser's own text, so the window is
// never blank.
TEST_F(HelpWindowTest, AMissingPageIsNamed) {
  const QString missing = dir_.filePath("nowhere/KVCalc.html");
  help_.ShowPage(QUrl::fromLocalFile(missing));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help_));
  EXPECT_TRUE(help_.Status().contains(missing)) << help_.Status().toStdString();
  EXPECT_TRUE(Browser()->toPlainText().contains(missing));
}

// The English language file is applied to the help window alone; messages built after that, such
// as the one for a missing page, come out in English too.
TEST_F(HelpWindowTest, TheEnglishPackageTranslatesIt) {
  ApplyLngFile(KV_TEST_DATA "/../../resources/lang/en/langfile.ini", {&help_}, {});
  EXPECT_EQ(help_.windowTitle(), "Help");
  EXPECT_EQ(Button("btnHelpBack")->text(), "&Back");
  EXPECT_EQ(Button("btnHelpForward")->text(), "&Forward");
  EXPECT_EQ(help_.findChild<QLabel*>("lblHelpFind")->text(), "&Find:");
  EXPECT_EQ(help_.NoProgramMessage(QUrl("https://example.org")),
            "No program opens https://example.org.");
  help_.ShowPage(QUrl::fromLocalFile(dir_.filePath("missing.html")));
  EXPECT_TRUE(help_.Status().startsWith("The help page ")) << help_.Status().toStdString();
}

// ---------------------------------------------------------------- F1 in the main window

class HelpKeyTest : public ::testing::Test {
 protected:
  // The About form, a child of the main window, owns the help window and the desktop hook; only it
  // is given to SetDialogs, since these tests open no other dialog.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    form_ = std::make_unique<TMainForm>(TestOptions(dir_.filePath("KVCalc.INI").toStdString()));
    about_ = new TKVAboutForm(form_.get());
    about_->DesktopOpen = [this](const QUrl& target) {
      opened_ << target;
      return desktopTakes_;
    };
    form_->SetDialogs(nullptr, about_, nullptr);
    // The window is shown and active, as at a real start, before F1 is typed into its expression
    // edit.
    ASSERT_TRUE(ShowActive(form_.get()));
  }

  void PressF1() { QTest::keyClick(form_->findChild<QLineEdit*>("ebExpression"), Qt::Key_F1); }

  QTemporaryDir dir_;
  // Declared after dir_, the window and its About child are destroyed before the folder holding
  // the settings file.
  std::unique_ptr<TMainForm> form_;
  TKVAboutForm* about_ = nullptr;
  QList<QUrl> opened_;
  bool desktopTakes_ = false;
};

// The hook refuses, so F1 falls back to the help window; the page is not found, and the status
// names its local path with native separators.
TEST_F(HelpKeyTest, WithoutAProgramForThePageF1ShowsTheHelpWindow) {
  PressF1();
  ASSERT_EQ(opened_, QList<QUrl>{TKVAboutForm::HelpUrl()}) << "the desktop is asked first";
  THelpWindow* help = about_->HelpWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  EXPECT_TRUE(help->isWindow());
  // The page lies neither beside the test nor installed: the window names it.
  EXPECT_TRUE(
      help->Status().contains(QDir::toNativeSeparators(TKVAboutForm::HelpUrl().toLocalFile())))
      << help->Status().toStdString();
}

// Once the desktop takes the page, the hook is asked exactly once and the help window stays
// hidden.
TEST_F(HelpKeyTest, WhereTheDesktopOpensThePageF1ShowsNoWindowOfItsOwn) {
  desktopTakes_ = true;
  PressF1();
  EXPECT_EQ(opened_.size(), 1);
  EXPECT_FALSE(about_->HelpWindow()->isVisible());
}

}  // namespace
