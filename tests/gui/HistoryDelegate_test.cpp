// The history entries' drawing: texts of any length cost the same to paint
// (counted in characters handed to the paint engine), colours that stay
// readable on a dark palette, and the text a screen reader gets for a row.
#include "HistoryDelegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <cmath>

#include "HistoryModel.h"

// Failures show texts, not UTF-16 units.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kSep(QChar(0x00A4));

// A paint device that draws nothing and keeps the texts it was given.
class TextRecorder : public QPaintDevice {
 public:
  QStringList texts;
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return 400;
      case PdmHeight:
        return 100;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      default:
        return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
    Type type() const override { return User; }

   private:
    QStringList& texts_;
  };
  mutable Engine engine_{texts};
};

QStyleOptionViewItem Option(const QRect& rect, const QPalette& palette) {
  QStyleOptionViewItem option;
  QFont font("Verdana");
  font.setPixelSize(16);
  option.font = font;
  option.rect = rect;
  option.palette = palette;
  option.state = QStyle::State_Enabled;
  return option;
}

// The texts one entry hands to the paint engine, in a 400-pixel-wide item,
// joined.
QString DrawnTexts(const QString& entry) {
  THistory history;
  history.InsertTop((entry).toStdString());
  THistoryModel model(history);
  THistoryDelegate delegate;
  TextRecorder device;
  QPainter painter(&device);
  const QStyleOptionViewItem option = Option(QRect(0, 0, 400, 40), QApplication::palette());
  delegate.paint(&painter, option, model.index(0, 0));
  painter.end();
  return device.texts.join("");
}

TEST(HistoryDelegate, PaintingCostsTheSameForEntriesOfAnyLength) {
  // Texts handed to the paint engine in a 400-pixel-wide item: a short
  // entry whole, a huge one no more than about a character per pixel and
  // line, cut with "…".
  EXPECT_EQ(DrawnTexts("1+2" + kSep + "3"), "1+23");
  const QString huge(3'000'000, QChar('7'));
  const struct {
    const char* what;
    QString entry;
  } cases[] = {
      {"three million characters of expression", huge + "+1" + kSep + "8"},
      {"three million characters of result", "1" + kSep + huge},
      {"both", huge + kSep + huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString drawn = DrawnTexts(c.entry);
    EXPECT_LE(drawn.size(), 2 * 410);
    EXPECT_TRUE(drawn.contains(QChar(0x2026)));
  }
  EXPECT_LE(DrawnTexts(huge).size(), 2 * 410);  // no separator: nothing to draw
}

TEST(HistoryDelegate, TextsWiderThanTheItemEndInAnEllipsisWithinIt) {
  // Drawn into an image: nothing of the expression lands in the item's
  // last pixels beyond the ellipsis, and the result starts at the left.
  THistory history;
  history.InsertTop((QString(5000, QChar('W')) + kSep + QString(5000, QChar('8'))).toStdString());
  THistoryModel model(history);
  THistoryDelegate delegate;
  QImage image(300, 40, QImage::Format_RGB32);
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  QPainter painter(&image);
  delegate.paint(&painter, Option(QRect(0, 0, 300, 40), palette), model.index(0, 0));
  painter.end();
  int leftmostResult = image.width();
  for (int y = 20; y < 38; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGreen(image.pixel(x, y)) < 200 && qRed(image.pixel(x, y)) < 200)
        leftmostResult = std::min(leftmostResult, x);
  QFont italic = Option({}, {}).font;
  italic.setItalic(true);
  EXPECT_GE(leftmostResult, 8);
  EXPECT_LE(leftmostResult, 8 + QFontMetrics(italic).horizontalAdvance("8"));
}

// A result too wide for its row is shortened in the middle: a number keeps
// its sign, first digits and whole exponent, so that what shows is never a
// different number; other texts keep their start and end. Widths are taken
// from the font, whatever it is here.
TEST(HistoryDelegate, ResultsTooWideKeepTheirExponent) {
  const QFont font = Option({}, {}).font;
  const QFontMetrics metrics(font);
  const QString ellipsis(QChar(0x2026));
  const struct {
    const char* what;
    QString result, head, tail;
    int cut;  // pixels fewer than the whole result needs
  } cases[] = {
      {"exponent", "1,21932631112635E17", "1,2", "E17", 30},
      {"negative exponent, negative number", "-9,87654321012345E-123", "-9,", "E-123", 40},
      {"exponent with a plus sign", "4,5678901234567E+300", "4,5", "E+300", 30},
      {"an error text keeps start and end", "ERROR: Argument ausserhalb des Bereichs",
       "ERROR:", "Bereichs", 60},
      {"a number without exponent", "123456789012345678901234567890", "123", "890", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int width = metrics.horizontalAdvance(c.result) - c.cut;
    const QString shown = THistoryDelegate::ShownResult(c.result, font, width);
    EXPECT_TRUE(shown.startsWith(c.head)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.tail)) << shown.toStdString();
    EXPECT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    // Whatever is left of the mantissa is its start.
    const QString kept = shown.left(shown.indexOf(ellipsis));
    EXPECT_TRUE(c.result.startsWith(kept)) << shown.toStdString();
  }
  // A row that fits shows the result whole, as it always did.
  for (const QString fits : {"1,21932631112635E17", "ERROR: Division durch 0", "42"})
    EXPECT_EQ(THistoryDelegate::ShownResult(fits, font, metrics.horizontalAdvance(fits)), fits);
}

// Relative luminance and contrast ratio by the web's accessibility formula.
double Luminance(const QColor& c) {
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(HistoryDelegate, ColoursKeepTheirContrastOnADarkBase) {
  const double target = Contrast(QColor(0, 128, 0), Qt::white);  // about 5.1
  for (const QColor base : {QColor(Qt::white), QColor(240, 240, 240), QColor(200, 200, 200)}) {
    SCOPED_TRACE(base.name().toStdString());
    EXPECT_EQ(THistoryDelegate::ResultColor(base), QColor(0, 128, 0));
    EXPECT_EQ(THistoryDelegate::RuleColor(base), QColor(Qt::black));
  }
  // Common dark themes get a mid-grey rule; on the lightest dark bases even
  // pure green is too dark, and the green goes toward white.
  const struct {
    QColor base;
    bool midGrey;
  } dark[] = {{Qt::black, true},          {QColor(30, 30, 30), true},  {QColor(53, 53, 53), true},
              {QColor(20, 24, 40), true}, {QColor(70, 70, 70), false}, {QColor(90, 90, 90), false}};
  for (const auto& d : dark) {
    SCOPED_TRACE(d.base.name().toStdString());
    const QColor result = THistoryDelegate::ResultColor(d.base);
    const QColor rule = THistoryDelegate::RuleColor(d.base);
    EXPECT_GE(Contrast(result, d.base), target);
    EXPECT_LT(Contrast(result, d.base), target + 0.3);  // the least that is enough
    EXPECT_GT(result.green(), 128);
    EXPECT_GT(result.green(), result.red());
    EXPECT_EQ(result.red(), result.blue());
    EXPECT_GE(Contrast(rule, d.base), target);
    EXPECT_LT(Contrast(rule, d.base), target + 0.3);
    EXPECT_TRUE(rule.red() == rule.green() && rule.green() == rule.blue());
    if (d.midGrey) {
      EXPECT_GT(rule.red(), 64);
      EXPECT_LT(rule.red(), 192);
    }
  }
}

TEST(HistoryDelegate, ADarkPaletteDrawsTheLighterColours) {
  THistory history;
  history.InsertTop(("1+2" + kSep + "333333").toStdString());
  THistoryModel model(history);
  THistoryDelegate delegate;
  const int itemHeight = THistoryDelegate::ItemHeight(Option({}, {}).font);
  QImage image(200, itemHeight, QImage::Format_RGB32);
  QPalette palette;
  const QColor base(30, 30, 30);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, QColor(230, 230, 230));
  QPainter painter(&image);
  delegate.paint(&painter, Option(QRect(0, 0, 200, itemHeight), palette), model.index(0, 0));
  painter.end();
  EXPECT_EQ(image.pixelColor(100, itemHeight - 1), THistoryDelegate::RuleColor(base));
  // The result's most covered pixels reach the lighter green, beyond what
  // the light palette's (0, 128, 0) could give, whatever the font.
  int greenest = 0;
  for (int y = 0; y < itemHeight - 1; ++y)
    for (int x = 0; x < 200; ++x) {
      const QColor p = image.pixelColor(x, y);
      if (p.red() == p.blue()) greenest = std::max(greenest, p.green() - p.red());
    }
  const QColor lighter = THistoryDelegate::ResultColor(base);
  EXPECT_GT(lighter.green(), 150);
  EXPECT_GT(greenest, 128);  // (0, 128, 0) over grey never gives more
}

TEST(HistoryDelegate, AScreenReaderHearsExpressionEqualsResult) {
  const struct {
    QString entry, spoken;
  } cases[] = {
      {"1+2" + kSep + "3", "1+2 = 3"},
      {"1/0" + kSep + "ERROR: Division durch 0", "1/0 = ERROR: Division durch 0"},
      {"$def r 2" + kSep + "Done", "$def r 2 = Done"},
      {"a" + kSep + "b" + kSep + "c", "a = b"},
  };
  for (const auto& c : cases) {
    THistory history;
    history.InsertTop(c.entry.toStdString());
    const THistoryModel model(history);
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), c.spoken);
    // The tool tip tells the whole of a row drawn shortened.
    EXPECT_EQ(model.index(0).data(Qt::ToolTipRole).toString(), c.spoken);
    EXPECT_EQ(model.index(0).data(Qt::DisplayRole).toString(), c.entry);
  }
}

}  // namespace
