// Toolbar images: the blend onto the background, the mask by exact colour, whole cells only,
// and the two sizes of the real strip.
#include "ToolbarImages.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>

namespace {

// Background used by most cases; light grey.
const QColor kButtonFace(240, 240, 240);

// Converted to ARGB32 so pixel() values compare in one format whatever the pixmap holds
// internally.
QImage Pixels(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Filled(int width, int height, QRgb pixel) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(pixel);
  return image;
}

// Alpha blending as a painter does it, to within one unit of rounding.
bool NearBlend(QRgb result, QRgb source, const QColor& background) {
  // Compares got·255 with the exact blend src·a + bg·(255−a); a tolerance of 255 is one unit after
  // dividing by 255. For red 255 at alpha 128 over 240: 32640 + 30480 = 63120, or 247.5, so 248
  // passes.
  const int a = qAlpha(source);
  auto near = [a](int got, int src, int bg) {
    return std::abs(got * 255 - (src * a + bg * (255 - a))) <= 255;
  };
  return near(qRed(result), qRed(source), background.red()) &&
         near(qGreen(result), qGreen(source), background.green()) &&
         near(qBlue(result), qBlue(source), background.blue());
}

// One case: a 3×3 image filled with source, built on background, and what its centre pixel must
// become.
struct PixelCase {
  const char* what;
  QRgb source;
  QColor background;
  bool transparent;
  QRgb opaqueColour;  // when not transparent
};

TEST(BuildToolbarImages, EachPixelIsBlendedThenMaskedByExactBackgroundColour) {
  // Worked cases: 241 at alpha 100 over 240 gives 61300/255 ≈ 240.4, which rounds to the
  // background and is masked; blue at alpha 51 over (100,200,0) gives (80,160,51), since the
  // background is blended as opaque despite its zero alpha.
  const PixelCase cases[] = {
      {"fully transparent", qRgba(255, 0, 0, 0), kButtonFace, true, 0},
      {"opaque background colour", qRgba(240, 240, 240, 255), kButtonFace, true, 0},
      {"half-transparent background colour", qRgba(212, 208, 200, 19), QColor(212, 208, 200), true,
       0},
      {"one off the background, blends to it exactly", qRgba(241, 241, 241, 100), kButtonFace, true,
       0},
      {"half-transparent red edge", qRgba(255, 0, 0, 128), kButtonFace, false, qRgb(248, 120, 120)},
      {"opaque one unit off the background", qRgba(240, 240, 241, 255), kButtonFace, false,
       qRgb(240, 240, 241)},
      {"opaque black", qRgba(0, 0, 0, 255), kButtonFace, false, qRgb(0, 0, 0)},
      {"background alpha is ignored", qRgba(0, 0, 255, 51), QColor(100, 200, 0, 0), false,
       qRgb(80, 160, 51)},
      {"background alpha is ignored, transparent pixel", qRgba(0, 0, 255, 0),
       QColor(100, 200, 0, 0), true, 0},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A cell the size of the whole image, so exactly one pixmap comes back.
    const QList<QPixmap> images = BuildToolbarImages(Filled(3, 3, c.source), c.background, {3, 3});
    ASSERT_EQ(images.size(), 1);
    const QRgb got = Pixels(images[0]).pixel(1, 1);
    if (c.transparent) {
      EXPECT_EQ(qAlpha(got), 0);
    } else {
      // The expected colour gets full alpha so the whole ARGB value is compared.
      EXPECT_EQ(got, c.opaqueColour | 0xff000000u) << std::hex << got;
    }
  }
}

TEST(BuildToolbarImages, OnlyWholeCellsInStripOrder) {
  const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
  struct {
    int stripWidth;
    int cells;
  } const cases[] = {{12, 4}, {11, 3}, {10, 3}, {9, 3}, {3, 1}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stripWidth);
    // Each 3-pixel column group has its own colour; leftover columns are white.
    QImage strip = Filled(c.stripWidth, 2, qRgb(255, 255, 255));
    for (int x = 0; x < c.stripWidth / 3 * 3; ++x)
      for (int y = 0; y < 2; ++y) strip.setPixel(x, y, colours[x / 3]);

    const QList<QPixmap> images = BuildToolbarImages(strip, kButtonFace, {3, 2});
    ASSERT_EQ(images.size(), c.cells);
    for (int a = 0; a < c.cells; ++a) {
      ASSERT_EQ(images[a].size(), QSize(3, 2));
      const QImage cell = Pixels(images[a]);
      // Row 1 of each cell must carry its group's colour, which proves the cells come in strip
      // order.
      for (int x = 0; x < 3; ++x) EXPECT_EQ(cell.pixel(x, 1), colours[a] | 0xff000000u) << a << x;
    }
  }
}

TEST(BuildToolbarImages, CellSizeComesFromTheCaller) {
  // A 2-pixel-high strip cut into 4 x 4 cells: the rows below the strip stay transparent.
  QImage strip = Filled(8, 2, qRgb(10, 20, 30));
  // An 8-pixel strip gives two 4-pixel cells even though the cells are taller than the strip.
  const QList<QPixmap> images = BuildToolbarImages(strip, kButtonFace, {4, 4});
  ASSERT_EQ(images.size(), 2);
  const QImage cell = Pixels(images[1]);
  ASSERT_EQ(cell.size(), QSize(4, 4));
  EXPECT_EQ(cell.pixel(3, 1), qRgb(10, 20, 30));
  EXPECT_EQ(qAlpha(cell.pixel(3, 2)), 0);

  // A cell of zero width, or a null image, gives an empty list.
  EXPECT_TRUE(BuildToolbarImages(strip, kButtonFace, {0, 4}).isEmpty());
  EXPECT_TRUE(BuildToolbarImages(QImage(), kButtonFace, {4, 4}).isEmpty());
}

// The shipped strips: eleven cells at each size, soft edges, blended on whatever colour the
// toolbar has now, with no trace of a colour it had before.
TEST(BuildToolbarImages, RealStripsOnChangingBackground) {
  struct {
    const char* file;
    int cell;
  } const strips[] = {{":/toolbar22.png", 22}, {":/toolbar44.png", 44}};
  ToolbarIcons(kButtonFace);  // makes the resources available
  for (const auto& s : strips) {
    SCOPED_TRACE(s.file);
    const QImage strip = QImage(s.file).convertToFormat(QImage::Format_ARGB32);
    // The strip must be exactly eleven cells wide and one cell high.
    ASSERT_EQ(strip.size(), QSize(11 * s.cell, s.cell));

    int soft = 0;
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < strip.width(); ++x) soft += qAlpha(strip.pixel(x, y)) % 255 != 0;
    EXPECT_GT(soft, 0) << "edges are anti-aliased";

    // Two backgrounds one after the other: the second build must show no trace of the first
    // colour.
    for (const QColor& background : {QColor(60, 90, 200), QColor(212, 208, 200)}) {
      const QList<QPixmap> images = BuildToolbarImages(strip, background, {s.cell, s.cell});
      ASSERT_EQ(images.size(), 11);
      for (int a = 0; a < 11; ++a) {
        const QImage cell = Pixels(images[a]);
        ASSERT_EQ(cell.size(), QSize(s.cell, s.cell));
        EXPECT_EQ(qAlpha(cell.pixel(0, 0)), 0) << "corner of cell " << a;
        for (int y = 0; y < s.cell; ++y)
          for (int x = 0; x < s.cell; ++x) {
            const QRgb source = strip.pixel(a * s.cell + x, y);
            const QRgb got = cell.pixel(x, y);
            // Transparent source stays transparent; a masked result is allowed only where the
            // blend equals the background within rounding; everything else must be opaque and the
            // blend.
            if (qAlpha(source) == 0) {
              ASSERT_EQ(qAlpha(got), 0) << a << ' ' << x << ',' << y;
            } else if (qAlpha(got) == 0) {
              ASSERT_TRUE(NearBlend(background.rgb(), source, background))
                  << a << ' ' << x << ',' << y;
            } else {
              ASSERT_EQ(qAlpha(got), 255);
              ASSERT_TRUE(NearBlend(got, source, background)) << a << ' ' << x << ',' << y;
            }
          }
      }
    }
  }
}

TEST(ToolbarIcons, ElevenIconsWithA44PixelImageForDoubleDensity) {
  const QColor background(212, 208, 200);
  const QList<QIcon> icons = ToolbarIcons(background);
  ASSERT_EQ(icons.size(), 11);
  // References are built from the same strips and background, so the icons must match them pixel
  // for pixel.
  const QList<QPixmap> normal = BuildToolbarImages(QImage(":/toolbar22.png"), background, {22, 22});
  const QList<QPixmap> doubled =
      BuildToolbarImages(QImage(":/toolbar44.png"), background, {44, 44});
  for (int a = 0; a < 11; ++a) {
    SCOPED_TRACE(a);
    const QPixmap at1 = icons[a].pixmap(QSize(22, 22), 1.0);
    EXPECT_EQ(Pixels(at1), Pixels(normal[a]));
    // At ratio 2 the icon hands out the drawn 44 px cell, not the small one enlarged.
    const QPixmap at2 = icons[a].pixmap(QSize(22, 22), 2.0);
    EXPECT_EQ(at2.size(), QSize(44, 44));
    EXPECT_DOUBLE_EQ(at2.devicePixelRatio(), 2.0);
    EXPECT_EQ(Pixels(at2), Pixels(doubled[a]));
  }
}

}  // namespace
