// Window bounds from the settings file: clamped before any arithmetic, moved
// onto the primary screen when they lie on no screen, sizes clamped to the
// available area; otherwise used as stored. The placement rule on its own,
// then the main window loading hostile values (offscreen).
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <climits>

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "kv_calc_MainForm.h"

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

namespace {

TEST(WindowBounds, PlacementOnScreens) {
  const QRect primary(0, 0, 1920, 1040);   // a panel below
  const QRect right(1920, 0, 1280, 1024);  // a second monitor
  const QList<QRect> both{primary, right}, one{primary};
  const struct {
    const char* what;
    QList<QRect> screens;
    QRect stored, placed;
  } cases[] = {
      {"on the primary screen", both, {192, 107, 429, 355}, {192, 107, 429, 355}},
      {"on the second monitor", both, {2500, 300, 429, 355}, {2500, 300, 429, 355}},
      {"the second monitor gone", one, {2500, 300, 429, 355}, {1920 - 429, 300, 429, 355}},
      {"left of every screen", one, {-5000, -4000, 429, 355}, {0, 0, 429, 355}},
      {"below the screen", one, {100, 3000, 429, 355}, {100, 1040 - 355, 429, 355}},
      {"partly visible: kept", one, {1800, 900, 429, 355}, {1800, 900, 429, 355}},
      {"a sliver visible is no place",
       one,
       {1920 - 10, 100, 429, 355},
       {1920 - 429, 100, 429, 355}},
      {"larger than the screen it is on", both, {2000, 0, 3000, 2000}, {2000, 0, 1280, 1024}},
      {"larger than any screen, on none", one, {99999, 99999, 5000, 5000}, {0, 0, 1920, 1040}},
      {"no screens known", {}, {5, 6, 7, 8}, {5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlaceOnScreens(c.stored, c.screens), c.placed);
  }
}

TEST(WindowBounds, ClampKeepsArithmeticInRange) {
  EXPECT_EQ(ClampBound(INT_MAX), kBoundsLimit);
  EXPECT_EQ(ClampBound(INT_MIN), -kBoundsLimit);
  EXPECT_EQ(ClampBound(-17), -17);
  // Sums of clamped values cannot overflow.
  EXPECT_LT(qint64(kBoundsLimit) * 4, qint64(INT_MAX));
}

// Left=2147483647 was signed overflow inside the geometry arithmetic, and a
// position far off put the window where nobody could see it.
TEST(WindowBounds, HostileStoredBoundsOpenTheWindowOnThePrimaryScreen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = dir.filePath("KVCalc.INI");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* window;
    QRect expected;
  } cases[] = {
      {"Left=2147483647\r\nTop=2147483647\r\nWidth=429\r\nHeight=355\r\n",
       {area.right() + 1 - 429, area.bottom() + 1 - 355, 429, 355}},
      {"Left=-2147483648\r\nTop=-2147483648\r\nWidth=2147483647\r\nHeight=-2147483648\r\n",
       {area.left(), area.top(), area.width(), kMinVisible}},
      {"Left=10\r\nTop=20\r\nWidth=300\r\nHeight=200\r\n", {10, 20, 300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("[Main]\r\nLangPack=\r\n[Window]\r\n") + c.window);
    file.close();
    TMainForm form(TestOptions(ini.toStdString()));
    const TWindowState state = form.WindowState();
    const QRect loaded(state.Left, state.Top, state.Width, state.Height);
    // Qt may keep a window larger than asked (its minimum size), never smaller.
    EXPECT_EQ(loaded.topLeft(), c.expected.topLeft());
    EXPECT_EQ(loaded.width(), c.expected.width());
    EXPECT_GE(loaded.height(), c.expected.height());
    EXPECT_TRUE(area.intersects(form.frameGeometry()));
    ASSERT_EQ(form.Calculator().Calculate("$save win")->Result, "Done");
    const IniFile saved(ini.toStdString());
    EXPECT_EQ(saved.ReadInteger("Window", "Left", -1), loaded.x());
    EXPECT_EQ(saved.ReadInteger("Window", "Top", -1), loaded.y());
    EXPECT_EQ(saved.ReadInteger("Window", "Width", -1), loaded.width());
  }
}

}  // namespace
