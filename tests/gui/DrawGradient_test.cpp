// DrawGradient: exact end colours, band lengths rounded half to even, lines
// that stop short of the far edge, the refusal of a single colour, and the pen.
#include "DrawGradient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

const QColor kMarker(1, 2, 3);  // what nothing draws

// An image of w × h pixels in the marker colour with the gradient drawn into rect.
QImage Paint(int w, int h, const QRect& rect, bool horizontal, const std::vector<QColor>& colors) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kMarker);
  QPainter painter(&image);
  DrawGradient(painter, rect, horizontal, colors);
  painter.end();
  return image;
}

TEST(DrawGradient, HeaderBandRunsFromExactlyWhiteToExactlyTheSecondColour) {
  const QColor end(121, 188, 255);
  // Placed off the origin, so that painting outside the rectangle shows.
  const QImage image = Paint(400, 40, QRect(10, 5, 377, 25), true, {Qt::white, end});
  for (int y = 5; y < 30; ++y) {
    EXPECT_EQ(image.pixelColor(10, y), QColor(Qt::white)) << y;
    EXPECT_EQ(image.pixelColor(10 + 376, y), end) << y;
  }
  // Halfway (t = 188/376 = 0.5), each channel truncated: 255 - 67 = 188, 255 - 33.5 -> 221.
  EXPECT_EQ(image.pixelColor(10 + 188, 17), QColor(188, 221, 255));
  // One line per column, all 25 rows, nothing beyond the rectangle.
  for (int x = 0; x < 400; ++x) {
    const bool inside = x >= 10 && x < 387;
    EXPECT_EQ(image.pixelColor(x, 4), kMarker) << x;
    EXPECT_EQ(image.pixelColor(x, 30), kMarker) << x;
    EXPECT_EQ(image.pixelColor(x, 5) != kMarker, inside) << x;
    EXPECT_EQ(image.pixelColor(x, 29) != kMarker, inside) << x;
  }
}

TEST(DrawGradient, VerticalBackgroundEndsInItsLastRow) {
  const QColor end(217, 236, 255);
  const QImage image = Paint(454, 302, QRect(0, 0, 454, 301), false, {Qt::white, end});
  for (int x : {0, 200, 453}) {
    EXPECT_EQ(image.pixelColor(x, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(x, 300), end);
    EXPECT_EQ(image.pixelColor(x, 301), kMarker);
  }
}

// Three colours over an extent E: the band length is E / 2 rounded half to
// even, and the middle colour is reached exactly at that position.
TEST(DrawGradient, BandLengthRoundsHalfToEven) {
  const QColor red(255, 0, 0), blue(0, 0, 255);
  struct Case {
    int extent;
    int middleAt;  // position showing exactly the middle colour (white)
  };
  for (const Case& c : {Case{5, 2}, Case{7, 4}, Case{6, 3}, Case{9, 4}}) {
    const QImage image = Paint(c.extent, 1, QRect(0, 0, c.extent, 1), true, {red, Qt::white, blue});
    EXPECT_EQ(image.pixelColor(0, 0), red) << c.extent;
    EXPECT_EQ(image.pixelColor(c.middleAt, 0), QColor(Qt::white)) << c.extent;
    EXPECT_NE(image.pixelColor(c.middleAt - 1, 0), QColor(Qt::white)) << c.extent;
    EXPECT_NE(image.pixelColor(c.middleAt + 1, 0), QColor(Qt::white)) << c.extent;
    EXPECT_EQ(image.pixelColor(c.extent - 1, 0), blue) << c.extent;
  }
}

TEST(DrawGradient, SinglePixelBandShowsTheStartColour) {
  const QImage image = Paint(3, 3, QRect(1, 1, 1, 1), true, {QColor(10, 20, 30), Qt::white});
  EXPECT_EQ(image.pixelColor(1, 1), QColor(10, 20, 30));
  EXPECT_EQ(image.pixelColor(2, 1), kMarker);
  EXPECT_EQ(image.pixelColor(1, 2), kMarker);
}

TEST(DrawGradient, FewerThanTwoColoursFailBeforeAnythingChanges) {
  for (const std::vector<QColor>& colors :
       {std::vector<QColor>{Qt::white}, std::vector<QColor>{}}) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(kMarker);
    QPainter painter(&image);
    const QPen before(QColor(200, 10, 10), 3, Qt::DashLine);
    painter.setPen(before);
    try {
      DrawGradient(painter, QRect(0, 0, 20, 20), true, colors);
      ADD_FAILURE() << "no error for " << colors.size() << " colours";
    } catch (const EGradientColors& e) {
      EXPECT_EQ(e.Message(), "Es müssen mindestens zwei Farben angegeben werden.");
      // A painting error: the calculator's arithmetic handlers must not take it.
      EXPECT_EQ(dynamic_cast<const EMathError*>(&e), nullptr);
    }
    EXPECT_EQ(painter.pen(), before);
    painter.end();
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixelColor(x, y), kMarker) << x << "," << y;
  }
}

TEST(DrawGradient, PenIsRestored) {
  QImage image(30, 30, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPen before(QColor(0, 90, 0), 4, Qt::DotLine, Qt::RoundCap);
  painter.setPen(before);
  DrawGradient(painter, QRect(0, 0, 30, 30), false, {Qt::black, Qt::white, Qt::red});
  EXPECT_EQ(painter.pen().width(), 4);
  EXPECT_EQ(painter.pen().style(), Qt::DotLine);
  EXPECT_EQ(painter.pen().color(), QColor(0, 90, 0));
  EXPECT_EQ(painter.pen(), before);
  EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
}

}  // namespace
