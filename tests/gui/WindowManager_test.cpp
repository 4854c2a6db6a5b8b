// The real program under a real window manager (openbox on Xvfb): what only
// a window manager shows. Outer bounds at the first start and in the settings
// file, $minimize, the maximized state through the settings file, dialogs
// centred over the main window, and stored bounds that lie on no screen.
// Each test runs the program from a folder of its own (the settings file lies
// beside the executable) on a display of its own. Needs Xvfb, openbox,
// xdotool, xwininfo and xprop; skipped without them.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <optional>

#include "IniFile.h"
#include "RealProgramSupport.h"

#ifndef KV_CALC_BIN
#error "KV_CALC_BIN names the KVCalc executable"
#endif

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

namespace {

const QString kTitle = "Korvane Taschenrechner";
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
      if (QStandardPaths::findExecutable(tool).isEmpty())
        GTEST_SKIP() << "needs Xvfb, openbox, xdotool, xwininfo and xprop; " << tool
                     << " is missing";
    ASSERT_TRUE(QFile::exists(KV_CALC_BIN)) << KV_CALC_BIN;
    ASSERT_TRUE(dir_.isValid());

    QString why;
    display_ = StartXvfb(server_, why, kScreenWidth, kScreenHeight);
    if (display_.isEmpty()) GTEST_SKIP() << why.toStdString();

    // openbox with its default configuration; its home is the test's folder.
    EndsWithTheTest(wm_);
    QProcessEnvironment env = ProgramEnvironment(display_);
    env.insert("HOME", dir_.path());
    wm_.setProcessEnvironment(env);
    wm_.start(QStandardPaths::findExecutable("openbox"), {});
    ASSERT_TRUE(wm_.waitForStarted(10000));
    ASSERT_TRUE(PollFor([this] {
      return Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
    })) << "openbox does not run: "
        << wm_.readAllStandardError().toStdString();

    exe_ = dir_.filePath("KVCalc");
    ASSERT_TRUE(QFile::copy(KV_CALC_BIN, exe_));
  }

  void TearDown() override {
    Stop(program_);
    Stop(wm_);
    Stop(server_);
  }

  // Runs an X tool on the display; its output, trimmed.
  QString Run(const QString& tool, const QStringList& arguments) {
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment(display_));
    p.start(QStandardPaths::findExecutable(tool), arguments);
    const bool finished = p.waitForFinished(15000);
    EXPECT_TRUE(finished) << tool.toStdString() << ' ' << arguments.join(' ').toStdString();
    if (!finished) Stop(p);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  }
  QString Xdo(const QStringList& arguments) { return Run("xdotool", arguments); }

  QString Settings() const { return dir_.filePath("KVCalc.INI"); }

  // A settings file with a stored (empty) language choice, so that no
  // language selection opens, and the Window lines given.
  void WriteSettings(const QString& windowLines) {
    QFile ini(Settings());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = "[Main]\r\nLangPack=\r\n";
    if (!windowLines.isEmpty()) text += "[Window]\r\n" + windowLines;
    ini.write(text.toLatin1());
  }

  // Starts the program and waits for its main window, or for a window of
  // that title (whatever comes first at the first start).
  void Start(const QString& title = kTitle) {
    program_.setProcessEnvironment(ProgramEnvironment(display_));
    EndsWithTheTest(program_);
    program_.setWorkingDirectory(dir_.path());
    program_.start(exe_, {});
    ASSERT_TRUE(program_.waitForStarted(10000));
    const QString pid = QString::number(program_.processId());
    ASSERT_TRUE(PollFor([&] {
      if (program_.state() == QProcess::NotRunning) return true;
      window_ =
          Xdo({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + title + "$"});
      return !window_.isEmpty() && !window_.contains('\n');
    })) << "no window";
    ASSERT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
  }

  void Quit() {
    Xdo({"windowactivate", "--sync", window_});
    Xdo({"key", "ctrl+q"});
    ASSERT_TRUE(program_.waitForFinished(20000)) << "still running after Ctrl+Q";
    EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
  }

  // Outer bounds of a window: the client's place and size from xwininfo and
  // the frame the window manager states in _NET_FRAME_EXTENTS.
  std::optional<QRect> Outer(const QString& window) {
    const QString info = Run("xwininfo", {"-id", window});
    auto number = [&](const QString& label) {
      const QRegularExpressionMatch m = QRegularExpression(label + ":\\s*(-?\\d+)").match(info);
      return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
    };
    const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y"),
               w = number("Width"), h = number("Height");
    const QRegularExpressionMatch f =
        QRegularExpression("= (\\d+), (\\d+), (\\d+), (\\d+)")
            .match(Run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}));
    if (!x || !y || !w || !h || !f.hasMatch()) return std::nullopt;
    const int left = f.captured(1).toInt(), right = f.captured(2).toInt(),
              top = f.captured(3).toInt(), bottom = f.captured(4).toInt();
    return QRect(*x - left, *y - top, *w + left + right, *h + top + bottom);
  }

  // Waits until the window's outer bounds hold still (the window manager
  // frames and places a new window in several steps).
  QRect SettledOuter(const QString& window) {
    std::optional<QRect> last;
    int same = 0;
    PollFor([&] {
      const std::optional<QRect> now = Outer(window);
      same = now && now == last ? same + 1 : 0;
      last = now;
      return same >= 4;
    });
    return last.value_or(QRect());
  }

  QString WindowState(const QString& window) {
    return Run("xprop", {"-id", window, "_NET_WM_STATE", "WM_STATE"});
  }
  bool IsMaximized(const QString& window) {
    const QString state = WindowState(window);
    return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
           state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
  }

  // openbox maximizes and restores a window on a double click on its title bar.
  void DoubleClickTitle(const QRect& outer) {
    Xdo({"mousemove", "--sync", QString::number(outer.center().x()),
         QString::number(outer.top() + 8)});
    Xdo({"click", "--repeat", "2", "--delay", "60", "1"});
  }

  QRect StoredBounds() {
    const IniFile ini(Settings().toStdString());
    return {ini.ReadInteger("Window", "Left", -1), ini.ReadInteger("Window", "Top", -1),
            ini.ReadInteger("Window", "Width", -1), ini.ReadInteger("Window", "Height", -1)};
  }
  bool StoredMaximized() {
    return IniFile(Settings().toStdString()).ReadBool("Window", "Maximized", false);
  }

  QTemporaryDir dir_;
  QString display_, exe_, window_;
  QProcess server_, wm_, program_;
};

TEST_F(WindowManagerTest, FirstStartHasTheDesignOuterBoundsAndStoresThemUnchanged) {
  const QRect design(192, 107, 429, 355);
  WriteSettings("");
  // The stored bounds are read back as outer bounds: the window must not
  // grow by its frame at each start.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(SettledOuter(window_), design);
    Quit();
    EXPECT_EQ(StoredBounds(), design);
    EXPECT_FALSE(StoredMaximized());
  }
}

TEST_F(WindowManagerTest, MinimizeCommandIconifiesTheWindow) {
  WriteSettings("");
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Xdo({"windowactivate", "--sync", window_});
  Xdo({"type", "--delay", "20", "$minimize"});
  Xdo({"key", "Return"});
  EXPECT_TRUE(PollFor([&] { return WindowState(window_).contains("Iconic"); }))
      << WindowState(window_).toStdString();
  EXPECT_TRUE(WindowState(window_).contains("_NET_WM_STATE_HIDDEN"));
}

TEST_F(WindowManagerTest, MaximizedStateRoundTripsThroughTheSettingsKeepingTheNormalBounds) {
  const QRect normal(100, 80, 500, 400);
  WriteSettings("Left=100\r\nTop=80\r\nWidth=500\r\nHeight=400\r\nMaximized=0\r\n");
  Start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(SettledOuter(window_), normal);

  // Maximized by the user: stored as maximized, with the normal bounds.
  DoubleClickTitle(normal);
  ASSERT_TRUE(PollFor([&] { return IsMaximized(window_); })) << WindowState(window_).toStdString();
  SettledOuter(window_);
  Quit();
  EXPECT_TRUE(StoredMaximized());
  EXPECT_EQ(StoredBounds(), normal);

  // Starts maximized; restored, it takes the normal bounds again.
  Start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(PollFor([&] { return IsMaximized(window_); })) << WindowState(window_).toStdString();
  const QRect maximized = SettledOuter(window_);
  EXPECT_EQ(maximized.size(), QSize(kScreenWidth, kScreenHeight));
  DoubleClickTitle(maximized);
  ASSERT_TRUE(PollFor([&] { return !IsMaximized(window_); }));
  EXPECT_EQ(SettledOuter(window_), normal);
  Quit();
  EXPECT_FALSE(StoredMaximized());
  EXPECT_EQ(StoredBounds(), normal);
}

// Qt centres a dialog with a guessed frame, and a message box grows after
// it has been placed; both put dialogs off centre under a real frame.
TEST_F(WindowManagerTest, DialogsOpenCentredOverTheMainWindow) {
  const struct {
    const char* what;
    bool firstStart;  // no settings file: the language selection opens
    std::function<void()> open;
  } cases[] = {
      {"language selection at the first start", true, [] {}},
      {"export dialog", false,
       [this] {
         Xdo({"key", "ctrl+s"});
       }},
      // Not a dialog, and centred only when it first opens (then where the user leaves it).
      {"plot window", false,
       [this] {
         Xdo({"type", "--delay", "20", "SIN(X)"});
         Xdo({"key", "F5"});
       }},
      {"error box of a failed export", false,
       [this] {
         Xdo({"type", "--delay", "20", "$export /nonexistent-folder/with/a/long/name/x.txt"});
         Xdo({"key", "Return"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(Settings());
    QString dialog;
    QRect main;
    if (c.firstStart) {
      // The selection opens while the main window is being shown: centred
      // over the bounds the main window takes.
      Start("Sprache wählen");
      ASSERT_FALSE(HasFatalFailure());
      dialog = window_;
      main = QRect(192, 107, 429, 355);
    } else {
      WriteSettings("Left=300\r\nTop=200\r\nWidth=429\r\nHeight=355\r\n");
      Start();
      ASSERT_FALSE(HasFatalFailure());
      main = SettledOuter(window_);
      Xdo({"windowactivate", "--sync", window_});
      c.open();
      ASSERT_TRUE(PollFor([&] {
        dialog = Xdo({"getactivewindow"});
        return !dialog.isEmpty() && dialog != window_ && Outer(dialog).has_value();
      })) << "no dialog";
    }
    // A loaded machine may show the window before its last move: wait for
    // the centre a while, then take where it stays.
    PollFor(
        [&] {
          const std::optional<QRect> now = Outer(dialog);
          return now && (now->center() - main.center()).manhattanLength() <= 2;
        },
        5000);
    const QRect placed = SettledOuter(dialog);
    EXPECT_LE((placed.center() - main.center()).manhattanLength(), 2)
        << "dialog at " << testing::PrintToString(placed) << ", main window at "
        << testing::PrintToString(main);
    Stop(program_);
  }
}

TEST_F(WindowManagerTest, StoredBoundsOnNoScreenComeBackOntoThePrimaryScreen) {
  struct {
    const char* stored;
    QRect expected;
  } const cases[] = {
      // A monitor to the right that is gone: the nearest place on the screen.
      {"Left=3000\r\nTop=200\r\nWidth=429\r\nHeight=355\r\n", {kScreenWidth - 429, 200, 429, 355}},
      {"Left=-2000\r\nTop=-1500\r\nWidth=429\r\nHeight=355\r\n", {0, 0, 429, 355}},
      // Integer limits, and a size larger than the screen.
      {"Left=2147483647\r\nTop=-2147483648\r\nWidth=2147483647\r\nHeight=300\r\n",
       {0, 0, kScreenWidth, 300}},
      // Partly on the screen: kept as stored.
      {"Left=900\r\nTop=600\r\nWidth=429\r\nHeight=355\r\n", {900, 600, 429, 355}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteSettings(c.stored);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const QRect outer = SettledOuter(window_);
    EXPECT_EQ(outer, c.expected);
    Quit();
    EXPECT_EQ(StoredBounds(), c.expected);
  }
}

}  // namespace
