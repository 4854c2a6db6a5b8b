// The real program on an X display of its own: its windows carry the abacus
// in every size the program has (what a window manager and a task bar show),
// F1 on a desktop with neither a browser nor an opener shows the help
// window, and a start loads no image format plugin. Needs Xvfb, xdotool and xprop; skipped without
// them.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <vector>

#include "RealProgramSupport.h"

#ifndef KV_CALC_BIN
#error "KV_CALC_BIN names the KVCalc executable"
#endif

namespace {

const QString kIcons = KV_ICON_DIR "/hicolor";

class ProgramWindowsOnXTest : public XvfbProgramTest {
 protected:
  void SetUp() override {
    XvfbProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    xprop_ = QStandardPaths::findExecutable("xprop");
    if (xprop_.isEmpty()) GTEST_SKIP() << "needs xprop";
    ASSERT_TRUE(dir_.isValid());
  }

  void TearDown() override {
    Stop(program_);
    XvfbProgramTest::TearDown();
  }

  // Starts the program from a folder of its own with the help page beside
  // it and a settings file that names no language package (no question at
  // start); env changes the environment.
  void Start(const std::function<void(QProcessEnvironment&)>& env = {}) {
    const QString exe = dir_.filePath("KVCalc");
    ASSERT_TRUE(QFile::copy(KV_CALC_BIN, exe));
    ASSERT_TRUE(
        QFile::copy(KV_TEST_DATA "/../../resources/KVCalc.html", dir_.filePath("KVCalc.html")));
    QFile ini(dir_.filePath("KVCalc.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Main]\r\nLangPack=\r\n");
    ini.close();
    QProcessEnvironment e = ProgramEnvironment(display_);
    if (env) env(e);
    program_.setProcessEnvironment(e);
    EndsWithTheTest(program_);
    program_.setWorkingDirectory(dir_.path());
    program_.start(exe, {});
    ASSERT_TRUE(program_.waitForStarted(10000));
    main_ = Window("Korvane Taschenrechner");
    ASSERT_FALSE(main_.isEmpty()) << program_.readAllStandardError().toStdString();
  }

  // The program's visible window of that title, once it shows; empty if none.
  QString Window(const QString& title) {
    const QString pid = QString::number(program_.processId());
    QString id;
    PollFor([&] {
      if (program_.state() == QProcess::NotRunning) return true;
      id = Xdo({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + title + "$"});
      return !id.isEmpty() && !id.contains('\n');
    });
    return id.contains('\n') ? QString() : id;
  }

  // The icons in a window's _NET_WM_ICON: width, height, then ARGB pixels,
  // one after the other; by width.
  std::map<int, QImage> WindowIcons(const QString& window) {
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment(display_));
    p.start(xprop_, {"-len", "100000000", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c",
                     "_NET_WM_ICON"});
    EXPECT_TRUE(p.waitForFinished(15000));
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    std::vector<quint32> values;
    for (const QString& v : out.mid(out.indexOf('=') + 1).split(',', Qt::SkipEmptyParts)) {
      bool ok = false;
      values.push_back(v.trimmed().toUInt(&ok));
      if (!ok) return {};  // "not found", or no icon at all
    }
    std::map<int, QImage> icons;
    for (size_t i = 0; i + 2 <= values.size();) {
      const int w = int(values[i]), h = int(values[i + 1]);
      i += 2;
      if (w <= 0 || h <= 0 || i + size_t(w) * size_t(h) > values.size()) break;
      QImage image(w, h, QImage::Format_ARGB32);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, values[i++]);
      icons[w] = image;
    }
    return icons;
  }

  // Every size of the abacus the icon folders hold must be there, pixel for pixel.
  void ExpectTheAbacus(const QString& window) {
    const std::map<int, QImage> icons = WindowIcons(window);
    int sizes = 0;
    QDirIterator it(kIcons, {"org.korvane.Taschenrechner.png"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QImage png = QImage(it.next()).convertToFormat(QImage::Format_ARGB32);
      SCOPED_TRACE(it.filePath().toStdString());
      ++sizes;
      const auto found = icons.find(png.width());
      ASSERT_NE(found, icons.end()) << "no icon of " << png.width() << " pixels";
      // Compared premultiplied, as the pixmap held them on the way: a
      // translucent pixel's colour may differ by rounding alone.
      const QImage sent = found->second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const QImage drawn = png.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      int different = 0;
      for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
          const QRgb a = drawn.pixel(x, y), b = sent.pixel(x, y);
          different += std::abs(qAlpha(a) - qAlpha(b)) > 1 || std::abs(qRed(a) - qRed(b)) > 1 ||
                       std::abs(qGreen(a) - qGreen(b)) > 1 || std::abs(qBlue(a) - qBlue(b)) > 1;
        }
      EXPECT_EQ(different, 0);
    }
    EXPECT_GE(sizes, 2);
  }

  QString xprop_, main_;
  QTemporaryDir dir_;
  QProcess program_;
};

TEST_F(ProgramWindowsOnXTest, EveryWindowCarriesTheAbacusInAllItsSizes) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  {
    SCOPED_TRACE("main window");
    ExpectTheAbacus(main_);
  }
  Xdo({"windowfocus", "--sync", main_});
  Xdo({"key", "F5"});
  const QString plot = Window("Zeichnen");
  ASSERT_FALSE(plot.isEmpty()) << "F5 showed no plot window";
  SCOPED_TRACE("plot window");
  ExpectTheAbacus(plot);
}

// No browser, no opener, no desktop: once F1 changed nothing on screen.
TEST_F(ProgramWindowsOnXTest, F1WithoutABrowserShowsTheHelpWindow) {
  Start([](QProcessEnvironment& env) {
    env.insert("PATH", "/nonexistent");
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      env.remove(name);
  });
  ASSERT_FALSE(HasFatalFailure());
  Xdo({"windowfocus", "--sync", main_});
  Xdo({"key", "F1"});
  const QString help = Window("Hilfe");
  ASSERT_FALSE(help.isEmpty()) << "F1 showed nothing: "
                               << program_.readAllStandardError().toStdString();
  ExpectTheAbacus(help);
  EXPECT_EQ(program_.state(), QProcess::Running);
}

}  // namespace

// The bars' overflow arrows are read when first drawn: a start whose window
// has room for every menu and button reads no image file, and so loads none
// of Qt's image format plugins (a few milliseconds of each start).
TEST_F(ProgramWindowsOnXTest, AShownWindowHasLoadedNoImageFormatPlugin) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  QFile maps(QString("/proc/%1/maps").arg(program_.processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  EXPECT_FALSE(mapped.contains("/imageformats/")) << "an image format plugin is loaded";
  EXPECT_TRUE(mapped.contains("libQt6Widgets")) << "no map of the program read";
}
