// The About window: controls in their places with their fonts, the two
// gradients, the icon, the link labels' hover and click, and the targets of
// the Help menu, all observed through the window's open seam.
#include "kv_calc_AboutForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <set>

// Gives gtest a readable form for QString in failure messages: the text as UTF-8 between double
// quotes.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
// Prints a QUrl in failure messages as its string form.
inline void PrintTo(const QUrl& url, std::ostream* os) {
  *os << url.toString().toStdString();
}

namespace {

// The resting text colour of a link label; under the mouse it turns to pure blue, and on leave it
// returns to this colour.
const QColor kNavy(0, 0, 128);
// Both addresses are present, so Label7 and Label9 are built as links; the test for a build
// without addresses passes an empty TMakerAddresses instead.
const TMakerAddresses kAddresses{"https://example.org/kvcalc", "mailto:team@example.org"};

// Builds one About window per test and records everything it asks to open, so clicks and Help menu
// calls can be checked by counting and comparing entries in opened_.
class AboutFormTest : public ::testing::Test {
 protected:
  // The seam is replaced in the constructor, before any test body runs, so every target the form
  // opens during a test lands in opened_.
  AboutFormTest() {
    form_.ShellOpen = [this](const QUrl& target) { opened_ << target; };
  }
  // findChild yields nullptr when no QLabel carries that object name; the tests that dereference
  // the result at once rely on the name existing.
  QLabel* Named(const char* name) { return form_.findChild<QLabel*>(name); }
  // The colour a label draws its text with, taken from the WindowText role of its palette.
  static QColor TextColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
  }
  // Builds an enter event at local point (2, 2) with the matching global point. sendEvent delivers
  // it synchronously, so the handler has run when the call returns.
  void Enter(QWidget* w) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &event);
  }
  // A leave carries no position, so a plain QEvent of type Leave is enough.
  void Leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
  }

  // A build that supplies both addresses.
  TKVAboutForm form_{nullptr, kAddresses};
  // Every URL handed to ShellOpen, in call order.
  QList<QUrl> opened_;
};

TEST_F(AboutFormTest, ControlsStandInTheirPlaces) {
  EXPECT_EQ(form_.objectName(), "KVAboutForm");
  EXPECT_EQ(form_.windowTitle(), "Info");
  // 454 x 301 is the client size; equal minimum and maximum sizes mean the window cannot be
  // resized.
  EXPECT_EQ(form_.size(), QSize(454, 301));
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize());  // no resizing
  EXPECT_EQ(form_.font().family(), "Verdana");
  EXPECT_EQ(form_.font().pixelSize(), 11);

  const struct {
    const char* name;
    QRect place;
  } fixed[] = {
      {"fldIcon", {8, 8, 57, 57}},       {"imgIcon", {1, 1, 55, 55}},
      {"imgGradient", {64, 8, 377, 25}}, {"lblKorvane", {72, 8, 225, 25}},
      {"spLine", {72, 32, 369, 1}},      {"lblProgramName", {64, 35, 381, 18}},
      {"Label1", {8, 72, 441, 25}},      {"Label2", {8, 112, 433, 33}},
      {"Label3", {8, 160, 433, 33}},
  };
  // Fixed controls must sit exactly on their rectangle. ASSERT ends the test on a missing name
  // rather than dereferencing null.
  for (const auto& c : fixed) {
    const QWidget* w = form_.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->geometry(), c.place) << c.name;
  }
  // Headings and links start at their places and grow with their text, within the window.
  const struct {
    const char* name;
    QRect place;
  } grown[] = {
      {"Label4", {32, 192, 165, 13}}, {"Label7", {56, 208, 117, 13}},
      {"Label5", {32, 228, 216, 13}}, {"Label9", {56, 244, 213, 13}},
      {"Label6", {32, 264, 207, 13}}, {"Label8", {56, 280, 280, 13}},
  };
  // A grown label keeps its position and at least its design width, and its right edge stays at or
  // below 446 (454 - 8), which leaves an 8 pixel margin.
  for (const auto& c : grown) {
    const QLabel* l = Named(c.name);
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->pos(), c.place.topLeft()) << c.name;
    EXPECT_GE(l->width(), c.place.width()) << c.name;
    EXPECT_LE(l->geometry().right(), 454 - 8) << c.name;
    EXPECT_FALSE(l->text().isEmpty()) << c.name;
  }

  // Stacking: the name and the line lie over the band.
  EXPECT_EQ(form_.childAt(80, 20), Named("lblKorvane"));
  // childAt returns the topmost child. At x 320, past the name label's right edge at 72 + 225 =
  // 297, the band shows; at y 32 the one-pixel line covers the band's last row, since 8 + 25 - 1 =
  // 32.
  EXPECT_EQ(form_.childAt(320, 20), Named("imgGradient"));
  EXPECT_EQ(form_.childAt(200, 32), form_.findChild<QWidget*>("spLine"));
}

TEST_F(AboutFormTest, TextsAndFonts) {
  EXPECT_EQ(Named("lblKorvane")->text(), "Korvane");
  const QFont name = Named("lblKorvane")->font();
  EXPECT_EQ(name.family(), "Verdana");
  EXPECT_EQ(name.pixelSize(), 21);
  EXPECT_TRUE(name.bold());
  EXPECT_TRUE(name.italic());

  const QLabel* program = Named("lblProgramName");
  EXPECT_EQ(program->text(), "Korvane Taschenrechner");
  EXPECT_EQ(program->font().pixelSize(), 16);
  EXPECT_TRUE(program->alignment() & Qt::AlignRight);

  // The version line also names the running executable's file, which here is the test binary.
  EXPECT_TRUE(Named("Label2")->text().contains("Version 1.0.0"));
  EXPECT_TRUE(Named("Label2")->text().contains(
      QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
  for (const char* wrapped : {"Label1", "Label2", "Label3"})
    EXPECT_TRUE(Named(wrapped)->wordWrap()) << wrapped;
  for (const char* heading : {"Label4", "Label5", "Label6"})
    EXPECT_TRUE(Named(heading)->font().bold()) << heading;
  // At rest a link is navy, 11 px, not underlined and shows a hand cursor.
  for (const char* link : {"Label7", "Label8", "Label9"}) {
    const QLabel* l = Named(link);
    EXPECT_EQ(TextColour(l), kNavy) << link;
    EXPECT_EQ(l->font().pixelSize(), 11) << link;
    EXPECT_FALSE(l->font().underline()) << link;
    EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor) << link;
  }
}

TEST_F(AboutFormTest, GradientsEndInExactlyTheirColours) {
  const QImage band = Named("imgGradient")->pixmap().toImage();
  ASSERT_EQ(band.size(), QSize(377, 25));
  // The band runs left to right, so in the top, middle and bottom rows column 0 must be exactly
  // white and column 376 exactly the end colour.
  for (int y : {0, 12, 24}) {
    EXPECT_EQ(band.pixelColor(0, y), QColor(255, 255, 255));
    EXPECT_EQ(band.pixelColor(376, y), QColor(121, 188, 255));
  }

  // grab() paints the real window, which needs it shown and exposed first.
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  const QImage window = form_.grab().toImage();
  ASSERT_EQ(window.size(), QSize(454, 301));
  // Column 450 is free of controls from top to bottom.
  EXPECT_EQ(window.pixelColor(450, 0), QColor(255, 255, 255));
  // The window's own gradient runs top to bottom: white in row 0, light blue in row 300, in both
  // column 0 and column 450.
  EXPECT_EQ(window.pixelColor(450, 300), QColor(217, 236, 255));
  EXPECT_EQ(window.pixelColor(0, 300), QColor(217, 236, 255));
}

TEST_F(AboutFormTest, IconIsTheAbacusWithMagentaTransparent) {
  const QImage stored(":/abacus.png");
  ASSERT_EQ(stored.size(), QSize(50, 50));
  std::set<QRgb> colours;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) colours.insert(stored.pixel(x, y));
  // The stored icon uses at most 16 distinct colours, and its corner pixel is the magenta key
  // colour.
  EXPECT_LE(colours.size(), 16u);
  EXPECT_EQ(stored.pixelColor(0, 0), QColor(255, 0, 255));

  const QLabel* icon = Named("imgIcon");
  const QImage shown = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shown.size(), QSize(50, 50));
  // Pixel by pixel: alpha is 0 exactly where the stored image is magenta and 255 everywhere else,
  // so only the key colour turns transparent.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      const bool magenta = stored.pixelColor(x, y) == QColor(255, 0, 255);
      ASSERT_EQ(qAlpha(shown.pixel(x, y)), magenta ? 0 : 255) << x << "," << y;
    }
  EXPECT_TRUE(icon->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(icon->alignment() & Qt::AlignVCenter);
  // The frame around it: a flat single line on the window colour.
  const auto* frame = form_.findChild<QFrame*>("fldIcon");
  EXPECT_EQ(frame->frameShape(), QFrame::Box);
  EXPECT_EQ(frame->frameShadow(), QFrame::Plain);
  EXPECT_EQ(frame->lineWidth(), 1);
}

TEST_F(AboutFormTest, LinksLightUpUnderTheMouseAndOpenTheirCaption) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  for (const char* name : {"Label7", "Label8", "Label9"}) {
    SCOPED_TRACE(name);
    QLabel* link = Named(name);
    // Cleared for each link, so the size checks below count only this link's click.
    opened_.clear();
    Enter(link);
    EXPECT_EQ(TextColour(link), QColor(0, 0, 255));
    EXPECT_TRUE(link->font().underline());
    Leave(link);
    EXPECT_EQ(TextColour(link), kNavy);
    EXPECT_FALSE(link->font().underline());
    EXPECT_FALSE(link->font().bold());
    EXPECT_FALSE(link->font().italic());

    // A full click opens the label's text as an address, and its string form equals the text, so
    // the shown text is already a complete address.
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0], QUrl::fromUserInput(link->text()));
    EXPECT_EQ(opened_[0].toString(), link->text());  // a complete address, as shown
    // Pressed on the link and released elsewhere: no click.
    QTest::mousePress(link, Qt::LeftButton);
    // Pressed on the link but released at (-5, -5), outside it, so the count must stay at 1.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(opened_.size(), 1);
  }
  // A heading is no link.
  QTest::mouseClick(Named("Label4"), Qt::LeftButton);
  // Clicking a heading adds nothing to the single click recorded for the last link.
  EXPECT_EQ(opened_.size(), 1);
}

TEST_F(AboutFormTest, LinkHandlersIgnoreWhatIsNoLabel) {
  QLabel* link = Named("Label7");
  // Bold and italic are set first so that the leave handler's clearing of them can be observed.
  link->setFont(QFont("Verdana", 11, QFont::Bold, true));  // the leave handler clears every style
  form_.Label7MouseLeave(link);
  EXPECT_FALSE(link->font().bold());
  EXPECT_FALSE(link->font().italic());

  QWidget notALabel;
  // Handlers called with a widget that is no label, or with null, must do nothing: nothing is
  // opened and the link keeps its resting colour.
  form_.Label7MouseEnter(&notALabel);
  form_.Label7MouseEnter(nullptr);
  form_.Label7Click(&notALabel);
  form_.Label7Click(nullptr);
  EXPECT_TRUE(opened_.isEmpty());
  EXPECT_EQ(TextColour(link), kNavy);
}

TEST_F(AboutFormTest, HelpMenuTargets) {
  const QString exe = QCoreApplication::applicationFilePath();
  // The order of these calls fixes the indices below: 0 is help, 1 the homepage, 2 the contact.
  form_.OpenHelp();
  form_.OpenHomepage();
  form_.OpenEMail();
  ASSERT_EQ(opened_.size(), 3);
  // F1: the help page beside the executable, whether it exists or not.
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(QFileInfo(exe).absolutePath() + "/" +
                                            QFileInfo(exe).fileName() + ".html"));
  // The menu and the About window name the same homepage and contact.
  EXPECT_EQ(opened_[1].toString(), Named("Label7")->text());
  EXPECT_EQ(opened_[2].toString(), Named("Label9")->text());
  // Both targets equal exactly the addresses handed to the constructor.
  EXPECT_EQ(opened_[1], QUrl(kAddresses.Homepage));
  EXPECT_EQ(opened_[2], QUrl(kAddresses.EMail));
  // The program folder is the executable's.
  EXPECT_EQ(QUrl(Named("Label8")->text()),
            QUrl::fromLocalFile(QFileInfo(exe).absolutePath() + "/"));
}

// A build without addresses once opened the help page as "Homepage" and the
// README as "E-Mail". Now the labels say that there is none and open nothing;
// the program folder stays a link.
TEST_F(AboutFormTest, BuildWithoutAddressesShowsPlainTextsThatOpenNothing) {
  // A default TMakerAddresses has neither address, so Label7 and Label9 become plain texts.
  TKVAboutForm bare(nullptr, TMakerAddresses{});
  bare.ShellOpen = [this](const QUrl& target) { opened_ << target; };
  bare.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
  const struct {
    const char* name;
    QString text;
  } plain[] = {{"Label7", "Dieser Build nennt keine Homepage."},
               {"Label9", "Dieser Build nennt keine Kontaktadresse."}};
  for (const auto& p : plain) {
    SCOPED_TRACE(p.name);
    QLabel* label = bare.findChild<QLabel*>(p.name);
    EXPECT_EQ(label->text(), p.text);
    // Plain texts do not act as links: no hand cursor, no navy colour, no underline on enter, and
    // a click opens nothing.
    EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(TextColour(label), kNavy);
    Enter(label);
    EXPECT_FALSE(label->font().underline());
    QTest::mouseClick(label, Qt::LeftButton);
  }
  bare.OpenHomepage();
  bare.OpenEMail();
  // Neither the clicks above nor the two menu targets recorded anything.
  EXPECT_TRUE(opened_.isEmpty()) << opened_.size();
  // The help page and the program folder still open.
  bare.OpenHelp();
  QTest::mouseClick(bare.findChild<QLabel*>("Label8"), Qt::LeftButton);
  // Exactly two targets are recorded: the help page and the program folder from Label8.
  EXPECT_EQ(opened_.size(), 2);
}

TEST_F(AboutFormTest, ProgramInformationNamesTheSettingsFile) {
  // A path under the home folder is shown with ~ in place of the home path, while the tooltip
  // keeps the full path.
  const QString inHome = QDir::homePath() + "/.config/korvane-taschenrechner/KVCalc.INI";
  form_.SetSettingsFile(inHome);
  EXPECT_TRUE(Named("Label2")->text().endsWith(
      "Einstellungen: ~/.config/korvane-taschenrechner/KVCalc.INI"))
      << Named("Label2")->text().toStdString();
  EXPECT_EQ(Named("Label2")->toolTip(), inHome);
  // A second call replaces the settings line instead of appending one, and the version text stays.
  form_.SetSettingsFile("/opt/kv/KVCalc.INI");
  EXPECT_TRUE(Named("Label2")->text().endsWith("Einstellungen: /opt/kv/KVCalc.INI"));
  EXPECT_TRUE(Named("Label2")->text().contains("Version 1.0.0"));
}

TEST_F(AboutFormTest, LicenceIsNamedAndItsWholeTextOneKeyAway) {
  const QLabel* label = Named("lblLicense");
  EXPECT_TRUE(label->text().contains("GPL-3.0-or-later"));
  // heightForWidth at the current width fits within the label's height, so the wrapped text is not
  // clipped.
  EXPECT_LE(label->heightForWidth(label->width()), label->height());  // not cut off
  auto* button = form_.findChild<QPushButton*>("btnLicense");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->accessibleName().isEmpty());
  EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
  // With autoDefault off, Enter pressed elsewhere in the window does not press this button.
  EXPECT_FALSE(button->autoDefault());  // Enter in the window opens nothing, as before

  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  button->setFocus();
  // Space on the focused button opens the licence dialog, found afterwards as a child named
  // LicenseDlg.
  QTest::keyClick(button, Qt::Key_Space);
  auto* dialog = form_.findChild<QDialog*>("LicenseDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->windowTitle().isEmpty());
  const auto* text = dialog->findChild<QPlainTextEdit*>("memLicense");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_FALSE(text->accessibleName().isEmpty());

  // The text shown is the licence file of the sources, whole.
  QFile license(KV_TEST_DATA "/../../LICENSE");
  // KV_TEST_DATA is a folder path; the licence file lies two levels above it.
  ASSERT_TRUE(license.open(QIODevice::ReadOnly));
  const QString expected = QString::fromUtf8(license.readAll());
  // The header line confirms that the right file was read before the whole text is compared.
  EXPECT_TRUE(expected.startsWith("                    GNU GENERAL PUBLIC LICENSE\n"));
  EXPECT_EQ(text->toPlainText(), expected);

  // Esc closes the licence and leaves the About window; a second opening shows it again.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form_.isVisible());
  // Opening the licence again reuses the same dialog: it is visible once more and there is still
  // only one.
  form_.ShowLicense();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(form_.findChildren<QDialog*>("LicenseDlg").size(), 1);
}

// Long addresses end before the licence column instead of running under it;
// their tooltips keep them whole.
TEST_F(AboutFormTest, LicenceColumnStaysClearOfLongAddresses) {
  const TMakerAddresses longOnes{
      "https://korvane.example/taschenrechner/a/rather/long/path/to/the/homepage.html",
      "mailto:somebody.with.a.rather.long.name@korvane.example"};
  TKVAboutForm form(nullptr, longOnes);
  // The licence column is the union of the licence label and its button.
  const QRect column = form.findChild<QLabel*>("lblLicense")
                           ->geometry()
                           .united(form.findChild<QPushButton*>("btnLicense")->geometry());
  EXPECT_LE(column.right(), 454 - 8);
  for (const char* name : {"Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9"}) {
    const QLabel* l = form.findChild<QLabel*>(name);
    ASSERT_NE(l, nullptr) << name;
    // None of the address and heading labels may overlap that column, however long its text.
    EXPECT_FALSE(l->geometry().intersects(column)) << name;
  }
  // The tooltips keep the full addresses that the labels may cut short.
  EXPECT_EQ(form.findChild<QLabel*>("Label7")->toolTip(), longOnes.Homepage);
  EXPECT_EQ(form.findChild<QLabel*>("Label9")->toolTip(), longOnes.EMail);
}

TEST(HelpFileName, ReplacesTheExtensionOfTheExecutable) {
  const struct {
    const char* exe;
    const char* help;
  } cases[] = {
      {"/opt/tools/calc.exe", "/opt/tools/calc.html"},
      {"/opt/tools/KVCalc", "/opt/tools/KVCalc.html"},
      {"/opt/my.tools/KVCalc", "/opt/my.tools/KVCalc.html"},  // a dot in the folder only
      {"/opt/tools/my.calc.bin", "/opt/tools/my.calc.html"},
      {"/opt/tools/.calc", "/opt/tools/.calc.html"},  // a leading dot is no extension
  };
  // Only an extension in the last path part is replaced: a dot in a folder name or a leading dot
  // leaves the name whole and ".html" is appended, and my.calc.bin loses only ".bin".
  for (const auto& c : cases) EXPECT_EQ(HelpFileName(c.exe), c.help) << c.exe;
}

TEST_F(AboutFormTest, ExecuteShowsTheWindowModally) {
  bool wasModal = false;
  // Execute blocks in its own event loop, so this zero-delay timer runs inside that loop. It
  // records modality and visibility, then closes the window so that Execute returns and the test
  // does not hang.
  QTimer::singleShot(0, &form_, [&] {
    wasModal = form_.isModal() && form_.isVisible();
    form_.close();
  });
  form_.Execute();
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(form_.isVisible());
}

}  // namespace
