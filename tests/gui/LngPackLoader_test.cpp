// The package loader and the splash screen: warnings and the one error box
// as the user sees them, the splash picture shown and closed by its timer,
// the picture formats, and packages that are broken on purpose. Packages
// are made with the packer's BuildLngPack; each test unpacks into a
// temporary folder of its own (TEMP).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LngPackArchive.h"
#include "MessageTable.h"
#include "kv_lng_utilities.h"

// Failures show texts, not UTF-16 units.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

// Passed as the executable path; no file needs to exist there.
const std::string kExe = "/opt/korvane/KVCalc";

// Warning texts are compared whole and in German, since the loader uses no translation for its own
// messages.
const QString W1 =
    "Die Header-Datei ist nicht vom benötigten Format. Dies könnte zu unerwünschten Ergebnissen "
    "führen.";
const QString W2 =
    "Die Header-Datei ist von einer unbekannten Version. Dies könnte zu unerwünschten "
    "Ergebnissen führen.";
// Builds the third warning around the program name the header gives.
QString W3(const QString& program) {
  return "Dieses Sprachpacket ist eigentlich für das Programm \"" + program +
         "\" bestimmt. Dies könnte zu unerwünschten Ergebnissen führen.";
}
// The text handed to ShowMessage joins file and step with a carriage return; the real box in
// DefaultBoxesShowTheErrorAndGoOn shows a newline there instead.
QString LoadError(const std::string& file, const QString& phase) {
  return "Fehler beim Laden des Sprachpackets \"" + QString::fromStdString(file) + "\":\r" + phase;
}

// Gives no warning, and a splash of 100 ms when the splash is allowed and its picture is packed.
const std::string kGoodHeader =
    "[Main]\r\nFileType=kvlangres\r\nVersion=1\r\nApp[Exe]=KVCalc.exe\r\n"
    "[Files]\r\nSplashTime=100\r\nSplash=splash.png\r\n";
// Translates the test window and its label, and the one message the fixture starts with.
const std::string kLangFile =
    "[TestForm]\r\nTestForm=Test window\r\nlblHello=Hello\r\n"
    "[Consts]\r\nEZeroDiv=Division by zero\r\n";

struct Box {
  QMessageBox::Icon icon;
  QString title, text;
};

// Encodes in memory; if saving fails the bytes stay empty.
QByteArray PictureBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QImage Picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(20, 120, 200));
  return image;
}

// Watches for the splash window while a load runs: records each showing
// (the window's size, the timer's interval) and can close it at once, for
// times too long to wait for.
class SplashWatch {
 public:
  // Polls every millisecond; this works only while events are processed, that is while Load or a
  // splash runs an event loop.
  explicit SplashWatch(bool closeAtOnce = false) : closeAtOnce_(closeAtOnce) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
    poll_.start(1);
  }
  struct Showing {
    QSize size;
    int interval;
    bool timerRunning;
  };
  std::vector<Showing> showings;

 private:
  void Look() {
    // Only a splash that is a direct child of the application object and carries this name is
    // found.
    auto* splash = qApp->findChild<TSplashScreen*>("SplashScreen", Qt::FindDirectChildrenOnly);
    const bool visible = splash && splash->Form()->isVisible();
    // Records on the change from hidden to shown, so one showing is counted once although it is
    // polled many times.
    if (visible && !seen_) {
      showings.push_back(
          {splash->Form()->size(), splash->Timer()->interval(), splash->Timer()->isActive()});
      if (closeAtOnce_) splash->Form()->close();
    }
    // Reset on hiding, so a later showing is recorded again.
    seen_ = visible;
  }
  QTimer poll_;
  bool closeAtOnce_;
  bool seen_ = false;
};

class LngPackLoader : public ::testing::Test {
 protected:
  // TEMP points at this test's folder so unpacked files land there, and the seam collects every
  // box in order.
  void SetUp() override {
    ASSERT_TRUE(temp.isValid() && packages.isValid());
    oldTemp = qgetenv("TEMP");
    qputenv("TEMP", temp.path().toLocal8Bit());
    options.ExecutablePath = kExe;
    options.ShowMessage = [this](QMessageBox::Icon icon, const QString& title,
                                 const QString& text) {
      boxes.push_back({icon, title, text});
    };
    form.setObjectName("TestForm");
    label = new QLabel("Hallo", &form);
    label->setObjectName("lblHello");
    // The table starts with one German message, so a load has an entry to replace and the entry
    // count shows that nothing was added.
    messages.SetMessageText("EZeroDiv", "Division durch 0");
  }
  // Put back for the following tests, which read TEMP too.
  void TearDown() override { qputenv("TEMP", oldTemp); }

  std::string Pack(const std::string& name, const std::vector<TLngPackEntry>& entries) {
    return PackBytes(name, BuildLngPack(entries));
  }
  // Opening write-only truncates, so a name used again replaces the earlier package; the file is
  // closed when f goes out of scope.
  std::string PackBytes(const std::string& name, const std::string& bytes) {
    const std::string path = packages.filePath(QString::fromStdString(name)).toStdString();
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
    return path;
  }
  // The splash is allowed unless a test says otherwise.
  void Load(const std::string& path, bool allowSplash = true) {
    messages.ReplaceTexts(LoadLngPack(path, {&form}, {}, info, allowSplash, options));
  }
  bool Translated() const { return label->text() == "Hello"; }
  QStringList Texts() const {
    QStringList texts;
    for (const Box& b : boxes) texts << b.text;
    return texts;
  }

  QTemporaryDir temp, packages;
  QByteArray oldTemp;
  TLngLoadOptions options;
  std::vector<Box> boxes;
  QWidget form;
  QLabel* label = nullptr;
  TMessageTable messages;
  TLngPackInfo info;
};

// ------------------------------------------------------------ header

TEST_F(LngPackLoader, WarningsInOrderInWarningBoxesThenTheLoadGoesOn) {
  // The empty header draws all three warnings in this order; the third case names the program by
  // its pretty name rather than its file name.
  const struct {
    std::string header;
    QStringList warnings;
  } cases[] = {
      {kGoodHeader, {}},
      {"", {W1, W2, W3("")}},
      {"[Main]\r\nFileType=kvlangres\r\nVersion=3\r\nApp[Exe]=Rechner.exe\r\n"
       "App[Pretty]=Anderer Rechner\r\n",
       {W2, W3("Anderer Rechner")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    boxes.clear();
    label->setText("Hallo");
    // Loads without a splash, so only warning boxes can appear.
    Load(Pack("w.klp", {{"header.ini", c.header}, {"langfile.ini", kLangFile}}), false);
    // Compared as lists, so the order of the warnings counts as well.
    EXPECT_EQ(Texts(), c.warnings);
    for (const Box& b : boxes) {
      EXPECT_EQ(b.title, "Warnung");
      EXPECT_EQ(b.icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(Translated());
  }
}

// Neither package has a translation file; only the four header fields are read back.
TEST_F(LngPackLoader, InfoFromTheHeaderOrItsDefaults) {
  Load(Pack("bare.klp", {{"header.ini", ""}}));
  EXPECT_EQ(info.Generator, "Unbekannt");
  EXPECT_EQ(info.AuthorName, "Unbekannt");
  EXPECT_EQ(info.AuthorEmail, "");
  EXPECT_EQ(info.AuthorWww, "");

  // The second load fills the same info, so each field must be overwritten, not kept from the
  // first.
  Load(Pack("full.klp", {{"header.ini",
                          "[Main]\r\nGenerator=Handarbeit\r\n[About]\r\n"
                          "Author[Name]=Eva\r\nAuthor[Email]=eva@example.org\r\n"
                          "Author[www]=https://example.org/\r\n"}}));
  EXPECT_EQ(info.Generator, "Handarbeit");
  EXPECT_EQ(info.AuthorName, "Eva");
  EXPECT_EQ(info.AuthorEmail, "eva@example.org");
  EXPECT_EQ(info.AuthorWww, "https://example.org/");
}

TEST_F(LngPackLoader, TranslatesWindowsAndMessages) {
  Load(Pack("t.klp", {{"header.ini", kGoodHeader}, {"langfile.ini", kLangFile}}), false);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form.windowTitle(), "Test window");
  EXPECT_TRUE(Translated());
  EXPECT_EQ(messages.GetMessageText("EZeroDiv"), "Division by zero");
  // Still one entry: the English text replaced the German one.
  EXPECT_EQ(messages.Entries().size(), 1u);
}

// ------------------------------------------------------------ splash

TEST_F(LngPackLoader, SplashShowsThePictureAndItsTimerClosesIt) {
  // Not closed by the watch: the 100 ms from kGoodHeader must close the splash on its own before
  // Load returns.
  SplashWatch watch;
  Load(Pack("s.klp", {{"header.ini", kGoodHeader},
                      {"splash.png", PictureBytes(Picture(120, 80), "png").toStdString()},
                      {"langfile.ini", kLangFile}}));
  ASSERT_EQ(watch.showings.size(), 1u);
  EXPECT_EQ(watch.showings[0].size, QSize(120, 80));
  EXPECT_EQ(watch.showings[0].interval, 100);
  EXPECT_TRUE(watch.showings[0].timerRunning);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Translated());
  // The splash component is gone with its window.
  EXPECT_EQ(qApp->findChild<TSplashScreen*>(), nullptr);
}

// A time of zero or less shows nothing, 20000 is cut to 5000, no time gives 1000, and a named but
// missing picture shows nothing and raises no box.
TEST_F(LngPackLoader, SplashOnlyWhenAllowedTimedAndPresent) {
  const std::string png = PictureBytes(Picture(40, 30), "png").toStdString();
  const std::string files =
      "[Main]\r\nFileType=kvlangres\r\nVersion=1\r\nApp[Exe]=KVCalc.exe\r\n"
      "[Files]\r\nSplash=splash.png\r\n";
  const struct {
    const char* what;
    std::string header;
    bool withPicture;
    bool allow;
    std::vector<int> intervals;  // of the splashes shown
  } cases[] = {
      {"allowed", files + "SplashTime=25\r\n", true, true, {25}},
      {"not allowed", files + "SplashTime=25\r\n", true, false, {}},
      {"no time", files + "SplashTime=0\r\n", true, true, {}},
      {"negative time", files + "SplashTime=-5\r\n", true, true, {}},
      {"longest time", files + "SplashTime=20000\r\n", true, true, {5000}},
      {"default time", files, true, true, {1000}},
      {"picture named but missing", files + "SplashTime=25\r\n", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir fresh;  // no picture left by an earlier case
    qputenv("TEMP", fresh.path().toLocal8Bit());
    std::vector<TLngPackEntry> entries = {{"header.ini", c.header}, {"langfile.ini", kLangFile}};
    if (c.withPicture) entries.push_back({"splash.png", png});
    label->setText("Hallo");
    boxes.clear();
    // Closes each splash as soon as it is seen, so the 1000 and 5000 ms cases do not hold the test
    // up.
    SplashWatch watch(true);
    Load(Pack("p.klp", entries), c.allow);
    std::vector<int> intervals;
    for (const auto& s : watch.showings) intervals.push_back(s.interval);
    EXPECT_EQ(intervals, c.intervals);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Translated());
  }
}

// ------------------------------------------------------------ failures

TEST_F(LngPackLoader, EachFailureGivesOneErrorBoxNamingItsStep) {
  const QString extract = "Konnte KLP-Datei nicht entpacken";
  const QString noHeader = "header.ini nicht gefunden!";
  const QString splash = "Fehler beim Anzeigen des Splash-Screen!";
  // Cut by 5 bytes, so the archive ends inside its only entry.
  std::string truncated = BuildLngPack({{"header.ini", kGoodHeader}});
  truncated.resize(truncated.size() - 5);
  std::string negative = BuildLngPack({{"header.ini", kGoodHeader}});
  std::memcpy(negative.data() + 8, "\xF0\xFF\xFF\xFF", 4);  // the name length

  const struct {
    const char* what;
    std::string bytes;  // empty: no file at all
    QString phase;
    bool translated;
  } cases[] = {
      {"no such file", "", extract, false},
      {"archive ends inside an entry", truncated, extract, false},
      {"negative length", negative, extract, false},
      {"entry leads out of the folder",
       BuildLngPack({{"../escaped.ini", "x"}, {"header.ini", kGoodHeader}}), extract, false},
      {"wrong magic", "PK\x03\x04 not ours", noHeader, false},
      {"no header in the archive", BuildLngPack({{"langfile.ini", kLangFile}}), noHeader, false},
      {"picture of an unknown format",
       BuildLngPack({{"header.ini",
                      "[Main]\r\nFileType=kvlangres\r\nVersion=1\r\n"
                      "App[Exe]=KVCalc.exe\r\n[Files]\r\nSplash=splash.tif\r\n"
                      "SplashTime=25\r\n"},
                     {"splash.tif", "II*\0"},
                     {"langfile.ini", kLangFile}}),
       splash, false},
      {"picture that is no picture",
       BuildLngPack({{"header.ini", kGoodHeader},
                     {"splash.png", "\x89PNG\r\n\x1a\n broken"},
                     {"langfile.ini", kLangFile}}),
       splash, false},
  };
  // Each case unpacks into a fresh TEMP, so no file from an earlier case can hide a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir fresh;
    qputenv("TEMP", fresh.path().toLocal8Bit());
    boxes.clear();
    label->setText("Hallo");
    // An empty byte string means no package file is written, so the path names a file that does
    // not exist.
    const std::string path = c.bytes.empty() ? packages.filePath("missing.klp").toStdString()
                                             : PackBytes("broken.klp", c.bytes);
    Load(path);
    // Exactly one box, so a failure neither repeats nor shows warnings as well.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Fehler");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, LoadError(path, c.phase));
    EXPECT_EQ(Translated(), c.translated);
    // Nothing lands beside the unpack folder.
    EXPECT_FALSE(QFile::exists(QFileInfo(fresh.path()).dir().filePath("escaped.ini")));
  }
}

// The header has no [Main] section, so all three warnings come first; the broken picture then ends
// the load with one error.
TEST_F(LngPackLoader, WhatWasDoneBeforeAFailureStays) {
  // Warnings shown and Info filled before the splash picture fails.
  Load(Pack("late.klp", {{"header.ini",
                          "[About]\r\nAuthor[Name]=Eva\r\n[Files]\r\n"
                          "Splash=splash.bmp\r\nSplashTime=25\r\n"},
                         {"splash.bmp", "BM not really"},
                         {"langfile.ini", kLangFile}}));
  EXPECT_EQ(Texts(), QStringList({W1, W2, W3(""),
                                  LoadError(packages.filePath("late.klp").toStdString(),
                                            "Fehler beim Anzeigen des "
                                            "Splash-Screen!")}));
  EXPECT_EQ(info.AuthorName, "Eva");
}

// Both loads share the fixture's TEMP, so the second finds the translation file the first left
// there.
TEST_F(LngPackLoader, ALaterLoadFindsFilesAnEarlierOneLeft) {
  // The first package brings a translation file, the second only a header.
  Load(Pack("first.klp", {{"header.ini", kGoodHeader}, {"langfile.ini", kLangFile}}), false);
  label->setText("Hallo");
  Load(Pack("second.klp", {{"header.ini", kGoodHeader}}), false);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Translated());
}

TEST_F(LngPackLoader, DefaultBoxesShowTheErrorAndGoOn) {
  // Without the seam the loader shows a real box; answer it with its OK button.
  options.ShowMessage = nullptr;
  QString shown;
  // Runs once the box's own event loop is going; if no modal box is found, shown stays empty and
  // the check below fails.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = box->windowTitle() + "|" + box->text();
    EXPECT_EQ(box->buttons().size(), 1);
    box->button(QMessageBox::Ok)->click();
  });
  Load(packages.filePath("missing.klp").toStdString());
  // The real box separates file and step with a newline, where the seam's text has a carriage
  // return.
  EXPECT_EQ(shown, "Fehler|Fehler beim Laden des Sprachpackets \"" +
                       packages.filePath("missing.klp") + "\":\nKonnte KLP-Datei nicht entpacken");
}

// ------------------------------------------------------------ TSplashScreen

TEST(LngPackSplash, SizedToThePictureCentredOverTheMainWindowModalAndBorderless) {
  QTemporaryDir dir;
  const QString file = dir.filePath("picture.png");
  ASSERT_TRUE(Picture(400, 300).save(file));
  QMainWindow main;
  // Shown at a known place, so the splash can be checked for being centred over its frame.
  main.setGeometry(60, 50, 700, 560);
  main.show();

  TSplashScreen splash;
  EXPECT_FALSE(splash.Timer()->isActive());  // the time runs from the showing
  QRect geometry;
  bool modal = false, running = false, stillShown = false;
  QColor background;
  // Runs while ShowSplash is waiting for its time to pass, so the splash is still up when it is
  // measured.
  QTimer::singleShot(0, [&] {
    geometry = splash.Form()->geometry();
    modal = QApplication::activeModalWidget() == splash.Form();
    running = splash.Timer()->isActive();
    background = splash.Form()->palette().color(QPalette::Window);
    // Neither a key nor a close request ends it before its time.
    QTest::keyClick(splash.Form(), Qt::Key_Escape);
    splash.Form()->close();
    stillShown = splash.Form()->isVisible();
  });
  // Returns only after the timer has closed the splash, as the checks below expect.
  splash.ShowSplash(file, 100);
  EXPECT_EQ(geometry.size(), QSize(400, 300));
  // Allows up to 2 pixels of rounding between the two centres.
  EXPECT_LE((geometry.center() - main.frameGeometry().center()).manhattanLength(), 2);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(running);
  EXPECT_TRUE(stillShown);
  EXPECT_EQ(background, QColor(255, 255, 255));
  EXPECT_TRUE(splash.Form()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.Image()->geometry(), QRect(0, 0, 400, 300));
  EXPECT_FALSE(splash.Form()->isVisible());
  EXPECT_FALSE(splash.Timer()->isActive());
}

// ------------------------------------------------------------ picture formats

// Little-endian record builders for the metafile fixtures.
void Put16(QByteArray& b, int v) {
  // Low byte first.
  b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, qint64 v) {
  // Low half first, so 0x12345678 is written as 78 56 34 12.
  Put16(b, int(v & 0xFFFF));
  Put16(b, int((v >> 16) & 0xFFFF));
}
void WmfRecord(QByteArray& b, int function, std::initializer_list<int> words) {
  // Size in 16-bit words: two for the size itself, one for the function, one for each parameter;
  // SetWindowOrg with 2 parameters gives 5.
  Put32(b, 3 + qint64(words.size()));
  Put16(b, function);
  for (int w : words) Put16(b, w);
}

// 1440 units per inch, 0..1440 × 0..720: 96 × 48 pixels; the left half red.
QByteArray RedHalfWmf() {
  QByteArray b;
  Put32(b, 0x9AC6CDD7);
  Put16(b, 0);
  // 1440 by 720 units at 1440 per inch is one inch by half an inch, so 96 by 48 pixels at 96 per
  // inch.
  for (int v : {0, 0, 1440, 720}) Put16(b, v);
  Put16(b, 1440);
  Put32(b, 0);
  Put16(b, 0);  // checksum, not checked
  for (int v : {1, 9, 0x300}) Put16(b, v);
  Put32(b, 0);
  Put16(b, 2);  // objects
  Put32(b, 8);
  Put16(b, 0);
  WmfRecord(b, 0x020B, {0, 0});              // SetWindowOrg
  WmfRecord(b, 0x020C, {720, 1440});         // SetWindowExt
  WmfRecord(b, 0x02FC, {0, 0xFF, 0x00, 0});  // CreateBrushIndirect: solid red
  WmfRecord(b, 0x012D, {0});                 // SelectObject
  WmfRecord(b, 0x02FA, {5, 0, 0, 0, 0});     // CreatePenIndirect: PS_NULL
  WmfRecord(b, 0x012D, {1});
  // Right edge at 720 of 1440 units, so only the left half is red.
  WmfRecord(b, 0x041B, {720, 720, 0, 0});             // Rectangle: bottom, right, top, left
  // Two characters packed in one word, low byte first.
  WmfRecord(b, 0x0521, {2, 'O' | 'K' << 8, 10, 10});  // TextOut
  // A record of size 3 with no parameters ends the metafile.
  WmfRecord(b, 0x0000, {});
  return b;
}

void EmfRecord(QByteArray& b, int type, std::initializer_list<qint64> values) {
  Put32(b, type);
  // Size in bytes: 8 for type and size, 4 for each value.
  Put32(b, 8 + 4 * qint64(values.size()));
  for (qint64 v : values) Put32(b, v);
}

// A frame of 100 × 50 pixels at 96 per inch; the right half blue.
QByteArray BlueHalfEmf() {
  QByteArray b;
  // Integer division: 254000 / 96 = 2645 and 127000 / 96 = 1322.
  const int frameW = 100 * 2540 / 96, frameH = 50 * 2540 / 96;
  EmfRecord(b, 1, {0,
                   0,
                   99,
                   49,
                   0,
                   0,
                   frameW,
                   frameH,
                   0x464D4520,
                   0x10000,
                   0,
                   0,
                   2 /* handles */,
                   0,
                   0,
                   0,
                   96 * 100,
                   96 * 100,
                   2540,
                   2540});
  // device 9600 px per 2540 mm: one device pixel is one picture pixel
  EmfRecord(b, 39, {1, 0, 0xFF0000, 0});  // CreateBrushIndirect ih 1: solid blue
  EmfRecord(b, 37, {1});                  // SelectObject
  EmfRecord(b, 37, {0x80000008});         // SelectObject NULL_PEN
  // From x 50 to 100 of 100, so only the right half is blue.
  EmfRecord(b, 43, {50, 0, 100, 50});     // Rectangle
  EmfRecord(b, 14, {0, 16, 20});          // EOF
  return b;
}

TEST(LngPackSplash, PictureFormatsChosenByExtensionWithoutRegardToCase) {
  QTemporaryDir dir;
  auto write = [&dir](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir.filePath(name);
  };
  // A progressive JPEG, made with QImageWriter because QImage::save has no such option.
  QByteArray progressive;
  {
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(Picture(64, 48)));
  }
  // A grey picture, to show that a JPEG still loads as full colour.
  QImage grey(30, 20, QImage::Format_Grayscale8);
  grey.fill(128);
  QFile gif(KV_TEST_DATA "/lang/picture.gif");
  ASSERT_TRUE(gif.open(QIODevice::ReadOnly));

  const struct {
    QString name;
    QByteArray bytes;
    QSize size;
  } cases[] = {
      {"a.bmp", PictureBytes(Picture(33, 17), "bmp"), {33, 17}},
      {"b.BMP", PictureBytes(Picture(33, 17), "bmp"), {33, 17}},
      {"c.ico", PictureBytes(Picture(32, 32), "ico"), {32, 32}},
      {"d.jpg", PictureBytes(Picture(50, 40), "jpeg"), {50, 40}},
      {"e.JPEG", progressive, {64, 48}},
      {"f.jpeg", PictureBytes(grey, "jpeg"), {30, 20}},
      {"g.gif", gif.readAll(), {40, 30}},
      {"h.Png", PictureBytes(Picture(21, 13), "png"), {21, 13}},
      {"i.wmf", RedHalfWmf(), {96, 48}},
      {"j.EMF", BlueHalfEmf(), {100, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Each picture is written under its own name; the extension, in any case, picks the decoder.
    const QImage image = LoadSplashPicture(write(c.name, c.bytes));
    EXPECT_EQ(image.size(), c.size);
    if (c.name.endsWith("jpg", Qt::CaseInsensitive) ||
        c.name.endsWith("jpeg", Qt::CaseInsensitive)) {
      EXPECT_EQ(image.format(), QImage::Format_RGB32);  // full colour, also for a grey JPEG
    }
  }

  // The metafiles are drawn, not just sized.
  const QImage wmf = LoadSplashPicture(dir.filePath("i.wmf"));
  EXPECT_EQ(wmf.pixelColor(20, 24), QColor(255, 0, 0));
  // Outside the drawn rectangle the picture stays transparent.
  EXPECT_EQ(wmf.pixelColor(80, 24).alpha(), 0);
  const QImage emf = LoadSplashPicture(dir.filePath("j.EMF"));
  EXPECT_EQ(emf.pixelColor(75, 25), QColor(0, 0, 255));
  EXPECT_EQ(emf.pixelColor(25, 25).alpha(), 0);
}

TEST(LngPackSplash, PicturesThatCannotBeDecodedAreErrors) {
  QTemporaryDir dir;
  auto write = [&dir](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir.filePath(name);
  };
  const QByteArray png = PictureBytes(Picture(10, 10), "png");
  QByteArray hugeWmf = RedHalfWmf();
  // The word at offset 14 is the units per inch; at 1 per inch the same bounds come to 1440 × 96 =
  // 138240 pixels wide.
  hugeWmf[14] = 1;  // one unit per inch: 1440 inches wide
  hugeWmf[15] = 0;
  const struct {
    const char* what;
    QString name;
    QByteArray bytes;
  } cases[] = {
      {"unknown extension", "a.tif", png},
      {"no extension", "splash", png},
      {"content of another format", "b.bmp", png},
      {"truncated png", "c.png", png.left(30)},
      {"empty file", "d.gif", ""},
      {"wmf without its header", "e.wmf", "not a metafile at all"},
      {"wmf larger than a picture can be", "f.wmf", hugeWmf},
      {"emf with a record beyond the file", "g.emf", BlueHalfEmf().left(120)},
      {"missing file", "nothing.png", QByteArray()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A null array means no file is written, while the empty-file case's "" gives an empty but
    // non-null array and so writes an empty file.
    const QString path = c.bytes.isNull() ? dir.filePath(c.name) : write(c.name, c.bytes);
    EXPECT_THROW(LoadSplashPicture(path), ESplashPictureError);
  }
}

TEST(LngPackSplash, MetafilesCutAnywhereNeverCrash) {
  // Every prefix and a flipped byte at every place: a picture or the error.
  QTemporaryDir dir;
  for (const QByteArray& whole : {RedHalfWmf(), BlueHalfEmf()}) {
    // Only the WMF starts with these bytes, the low bytes of its first Put32; the EMF starts with
    // record type 1.
    const QString path = dir.filePath(whole.startsWith("\xD7\xCD") ? "x.wmf" : "x.emf");
    // Every length from an empty file up to the whole file.
    for (qsizetype n = 0; n <= whole.size(); ++n) {
      // -1 leaves the prefix as it is; 0 flips its last byte, so over all lengths each byte is
      // flipped once; at length 0 there is nothing to flip.
      for (int flip : {-1, 0}) {
        QByteArray bytes = whole.left(n);
        if (flip == 0 && n > 0) bytes[n - 1] = char(bytes[n - 1] ^ 0xA5);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Either outcome passes; any other exception, or a crash, fails the test.
        try {
          const QImage image = LoadSplashPicture(path);
          // When no error is thrown the picture must not be null.
          EXPECT_FALSE(image.isNull());
        } catch (const ESplashPictureError&) {
        }
      }
    }
  }
}

}  // namespace
