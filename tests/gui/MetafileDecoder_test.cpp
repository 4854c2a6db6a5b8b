// The metafile player against pictures made to hurt it: sizes beyond an
// int, pens and texts that took seconds to minutes to draw. Work is judged
// by the player's own cost units, never by the clock.
#include "MetafileDecoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "MetafileRecords.h"
#include "kv_lng_utilities.h"

namespace {

using namespace metafile;

struct Rendered {
  QImage image;
  std::string why;
  double cost = -1;
};

Rendered Emf(const QByteArray& bytes) {
  Rendered r;
  r.image = RenderEmf(bytes, r.why, &r.cost);
  return r;
}
Rendered Wmf(const QByteArray& bytes) {
  Rendered r;
  r.image = RenderWmf(bytes, r.why, &r.cost);
  return r;
}

TEST(Metafile, OrdinaryPicturesDrawWellWithinTheBudget) {
  const Rendered r = Emf(EmfVaried());
  ASSERT_FALSE(r.image.isNull()) << r.why;
  EXPECT_EQ(r.image.size(), QSize(320, 200));
  EXPECT_GT(r.cost, 0);
  EXPECT_LT(r.cost, kMaxMetafileCost / 100);
  EXPECT_EQ(r.image.pixelColor(80, 50), QColor(255, 192, 0));  // inside the rectangle
  EXPECT_EQ(r.image.pixelColor(1, 1), QColor(255, 0, 0));      // the set pixel
  EXPECT_EQ(r.image.pixelColor(250, 5).alpha(), 0);            // nothing drawn there
}

TEST(Metafile, NewObjectsFindTheirSlotWithoutSearchingTheWholeTable) {
  // Searched slot by slot from the first, 49,000 objects cost 1.2 billion
  // looks; the player counts every look it takes.
  const Rendered r = Wmf(WmfManyObjects());
  ASSERT_FALSE(r.image.isNull()) << r.why;
  EXPECT_LT(r.cost, kMaxMetafileCost / 10);
}

TEST(Metafile, SizesBeyondAnIntAreRefusedBeforeConversion) {
  const struct {
    const char* what;
    QByteArray bytes;
    std::string why;
  } cases[] = {
      {"bounds spanning every int, no frame", EmfBoundsBeyondInt(), "Bild zu groß"},
      {"bounds of INT_MAX width",
       [] {
         QByteArray b = EmfHeader(0, 0, INT_MAX, 99, 0, 0, 1);
         EmfEnd(b);
         return b;
       }(),
       "Bild zu groß"},
      {"bounds reversed over every int",
       [] {
         QByteArray b = EmfHeader(INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 0, 1);
         EmfEnd(b);
         return b;
       }(),
       "leeres Bild"},
      {"frame of INT_MAX hundredths of a millimetre",
       [] {
         QByteArray b = EmfHeader(0, 0, 99, 99, INT_MAX, INT_MAX, 1);
         EmfEnd(b);
         return b;
       }(),
       "Bild zu groß"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rendered r = Emf(c.bytes);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_EQ(r.why, c.why);
  }
}

TEST(Metafile, PicturesThatWouldDrawForSecondsEndInTheCostError) {
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"49,990 ellipses with a dashed pen", EmfDashedEllipses()},
      {"ellipses with a geometric dashed pen 1,000 pixels wide", EmfGeometricWideDash()},
      {"a text of four million characters", EmfLongText()},
      {"a text of 20,000 different characters", EmfManyCharacters()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rendered r = Emf(c.bytes);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_EQ(r.why, "Bild zu aufwendig");
    EXPECT_GT(r.cost, kMaxMetafileCost);
  }

  // For the splash this is a picture that cannot be shown.
  QTemporaryDir dir;
  QFile file(dir.filePath("splash.emf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(EmfDashedEllipses());
  file.close();
  EXPECT_THROW(LoadSplashPicture(file.fileName()), ESplashPictureError);
}

// Columns of a 200 × 20 picture with one horizontal line drawn across it
// at y = 10: how many of them the line covers less than the best-covered
// one (antialiasing leaves a trace in the gaps of a thin pen).
int GapsInLine(const Rendered& r) {
  std::vector<int> cover;
  for (int x = 5; x < 195; ++x)
    cover.push_back(std::max(r.image.pixelColor(x, 9).alpha(), r.image.pixelColor(x, 10).alpha()));
  const int most = *std::max_element(cover.begin(), cover.end());
  return int(std::count_if(cover.begin(), cover.end(), [most](int a) { return 4 * a < 3 * most; }));
}

TEST(Metafile, OldPenRecordsDashOnlyAtOnePixel) {
  // The older pen records (EMF CREATEPEN, WMF CREATEPENINDIRECT) dash a pen
  // of one pixel only; a wider one draws solid. That is also what keeps a
  // dashed pen thousands of pixels wide from taking seconds to stroke.
  auto emfLine = [](int style, int width) {
    QByteArray b = EmfHeaderForPixels(200, 20, 2);
    EmfRecord(b, 38, {1, style, width, 0, 0});
    EmfRecord(b, 37, {1});
    EmfRecord(b, 27, {0, 10});
    EmfRecord(b, 54, {200, 10});
    EmfEnd(b);
    return Emf(b);
  };
  auto wmfLine = [](int style, int width) {
    QByteArray b = WmfHeader(0, 0, 200, 20, 96, 1);
    WmfRecord(b, 0x02FA, {style, width, 0, 0, 0});
    WmfRecord(b, 0x012D, {0});
    WmfRecord(b, 0x0214, {10, 0});    // MoveTo: y, x
    WmfRecord(b, 0x0213, {10, 200});  // LineTo
    WmfEnd(b);
    return Wmf(b);
  };
  const struct {
    const char* what;
    std::function<Rendered()> render;
    bool dashed;
  } cases[] = {
      {"EMF dash, one pixel", [&] { return emfLine(1, 1); }, true},
      {"EMF dot, cosmetic", [&] { return emfLine(2, 0); }, true},
      {"EMF dash, 6 pixels", [&] { return emfLine(1, 6); }, false},
      {"EMF dash, 30,000 pixels", [&] { return emfLine(1, 30000); }, false},
      {"WMF dot, one pixel", [&] { return wmfLine(2, 1); }, true},
      {"WMF dot, 6 pixels", [&] { return wmfLine(2, 6); }, false},
      {"WMF dot, 32,767 pixels", [&] { return wmfLine(2, 32767); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rendered r = c.render();
    ASSERT_FALSE(r.image.isNull()) << r.why;
    if (c.dashed)
      EXPECT_GT(GapsInLine(r), 20);
    else
      EXPECT_EQ(GapsInLine(r), 0);
    EXPECT_LT(r.cost, kMaxMetafileCost / 100);
  }
  // The reproducers found: one wide dashed or dotted outline each.
  for (const Rendered& r : {Emf(EmfWideDashedPen()), Wmf(WmfWideDottedPen())}) {
    ASSERT_FALSE(r.image.isNull()) << r.why;
    EXPECT_LT(r.cost, kMaxMetafileCost / 100);
  }
}

TEST(Metafile, GeometricPensStillDashAtAnyWidth) {
  // EXTCREATEPEN with PS_GEOMETRIC dashes a wide pen: dash, gap, ... The
  // line runs 200 pixels with a 4-pixel pen: dashes of 16, gaps of 8.
  QByteArray b = EmfHeaderForPixels(200, 20, 2);
  EmfRecord(b, 95, {1, 0, 0, 0, 0, 0x10000 | 1, 4, 0, 0, 0, 0});
  EmfRecord(b, 37, {1});
  EmfRecord(b, 27, {0, 10});
  EmfRecord(b, 54, {200, 10});
  EmfEnd(b);
  const Rendered r = Emf(b);
  ASSERT_FALSE(r.image.isNull()) << r.why;
  EXPECT_GT(GapsInLine(r), 20);
}

}  // namespace
