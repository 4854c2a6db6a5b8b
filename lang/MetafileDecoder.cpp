#include "MetafileDecoder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "Cp1252.h"

namespace {

// A layout error; the renderer turns it into a null image and its text.
struct BadMetafile {
  std::string why;
};

// More records than any picture needs: a file beyond this is not a splash.
constexpr int kMaxRecords = 50000;
// A shape this far beyond the largest picture is skipped: stroking it (a
// dashed outline above all) would take as long as its size.
constexpr double kMaxShapeExtent = 16.0 * kMaxMetafileSide;
constexpr int kDefaultFontPixels = 12;
constexpr double kMaxPenWidth = 32767;

// What drawing an operation costs, in units of roughly a nanosecond on a
// slow desktop; the prices were measured on the raster engine with
// antialiasing. A picture is played only as long as its running total stays
// within kMaxMetafileCost, so a hostile one ends in an error, not a hang.
constexpr double kCostPerRecord = 100;
constexpr double kCostPerSlotSearched = 1;  // looking for a free object slot
constexpr double kCostPerPathElement = 200;
constexpr double kCostPerFilledPixel = 1;
// Per pixel of path length and per dash: a cosmetic pen is drawn directly,
// any other one is first turned into an outline and filled.
constexpr double kCostPerCosmeticPixel = 200;
constexpr double kCostPerCosmeticDash = 300;
constexpr double kCostPerStrokedPixel = 500;
constexpr double kCostPerDash = 5000;
// A dash of a wide pen is stroked by joining many short segments, each as
// wide as the pen: its price grows with the length times the square of the
// width, up to a width where the clipping takes over.
constexpr double kCostWideDash = 0.6;
constexpr double kWideDashWidthLimit = 2048;
constexpr double kCostPerText = 50000;
constexpr double kCostPerCharacter = 5000;
constexpr double kCostPerGlyphPixel = 0.1;  // of the em square, outlines at large sizes
constexpr double kCostPerNewFont = 1e6;
constexpr double kCostPerNewLatinCharacter = 1e5;
constexpr double kCostPerNewCharacter = 1.5e6;  // may need a fallback font

// Little-endian fields of one record, checked against its length.
class Fields {
 public:
  Fields(const char* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  uint32_t U32(size_t at) const {
    Need(at, 4);
    const auto* b = reinterpret_cast<const unsigned char*>(data_ + at);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  uint16_t U16(size_t at) const {
    Need(at, 2);
    const auto* b = reinterpret_cast<const unsigned char*>(data_ + at);
    return uint16_t(b[0] | b[1] << 8);
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint8_t U8(size_t at) const {
    Need(at, 1);
    return static_cast<uint8_t>(data_[at]);
  }
  std::string_view Bytes(size_t at, size_t n) const {
    Need(at, n);
    return {data_ + at, n};
  }
  Fields Sub(size_t at, size_t n) const {
    Need(at, n);
    return {data_ + at, n};
  }

 private:
  void Need(size_t at, size_t n) const {
    if (at > size_ || n > size_ - at) throw BadMetafile{"Datensatz zu kurz"};
  }
  const char* data_;
  size_t size_;
};

QColor ColorRef(uint32_t c) {
  return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

struct Pen {
  int style = 0;  // PS_SOLID
  double width = 0;
  QColor color = Qt::black;
  bool cosmetic = false;      // one pixel wide whatever the mapping
  bool simpleDashes = false;  // from CREATEPEN: dashes only when one pixel wide
};
struct Brush {
  int style = 0;  // BS_SOLID
  QColor color = Qt::white;
  int hatch = 0;
};
struct Font {
  double height = 0;  // 0: the default font
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  QString face;
};
struct Placeholder {};  // palettes, regions: they take a slot and draw nothing
using GdiObject = std::variant<std::monostate, Pen, Brush, Font, Placeholder>;

enum { kTransparent = 1, kOpaque = 2 };
enum { kMapText = 1, kMapIsotropic = 7, kMapAnisotropic = 8 };

struct DcState {
  Pen pen;
  Brush brush;
  Font font;
  QColor textColor = Qt::black;
  QColor bkColor = Qt::white;
  int bkMode = kOpaque;
  int polyFill = 1;  // ALTERNATE
  unsigned textAlign = 0;
  int mapMode = kMapText;
  QPointF winOrg{0, 0}, vpOrg{0, 0};
  QSizeF winExt{1, 1}, vpExt{1, 1};
  QPointF position;
};

// Plays drawing records on an image. Logical coordinates go through the
// window and viewport mapping to the device, the device through a fixed
// transform to the image.
class Player {
 public:
  Player(QImage& image, const QTransform& deviceToImage)
      : painter_(&image),
        deviceToImage_(deviceToImage),
        imageRect_(0, 0, image.width(), image.height()),
        cost_(kCostPerFilledPixel * image.width() * image.height()) {  // clearing it
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
  }

  DcState dc;
  std::vector<GdiObject> objects;

  QTransform LogicalToImage() const {
    QTransform t;
    if (dc.mapMode == kMapIsotropic || dc.mapMode == kMapAnisotropic) {
      const double sx = dc.winExt.width() != 0 ? dc.vpExt.width() / dc.winExt.width() : 1;
      const double sy = dc.winExt.height() != 0 ? dc.vpExt.height() / dc.winExt.height() : 1;
      t = QTransform(sx, 0, 0, sy, dc.vpOrg.x() - dc.winOrg.x() * sx,
                     dc.vpOrg.y() - dc.winOrg.y() * sy);
    } else {
      t = QTransform::fromTranslate(dc.vpOrg.x() - dc.winOrg.x(), dc.vpOrg.y() - dc.winOrg.y());
    }
    return t * deviceToImage_;
  }

  // Puts a new object into the lowest free slot (WMF). The search starts at
  // the lowest slot that may be free, so that a full table of many slots is
  // not scanned again for every new object.
  void AddObject(GdiObject object) {
    for (size_t i = firstFree_; i < objects.size(); ++i)
      if (std::holds_alternative<std::monostate>(objects[i])) {
        Charge(kCostPerSlotSearched * double(i + 1 - firstFree_));
        objects[i] = std::move(object);
        firstFree_ = i + 1;
        return;
      }
    firstFree_ = objects.size();
    throw BadMetafile{"zu viele Objekte"};
  }
  // Puts an object at a given slot (EMF).
  void SetObject(uint32_t index, GdiObject object) {
    if (index == 0 || index >= objects.size()) throw BadMetafile{"ungültiger Objektindex"};
    objects[index] = std::move(object);
  }
  void Select(uint32_t index) {
    if (index >= objects.size()) return;
    const GdiObject& o = objects[index];
    if (auto* pen = std::get_if<Pen>(&o)) dc.pen = *pen;
    if (auto* brush = std::get_if<Brush>(&o)) dc.brush = *brush;
    if (auto* font = std::get_if<Font>(&o)) dc.font = *font;
  }
  void Delete(uint32_t index) {
    if (index >= objects.size()) return;
    objects[index] = std::monostate{};
    firstFree_ = std::min(firstFree_, size_t(index));
  }

  // Every record pays a little, drawing ones more; see kMaxMetafileCost.
  void Charge(double units) {
    cost_ += units;
    if (!(cost_ <= kMaxMetafileCost)) throw BadMetafile{"Bild zu aufwendig"};
  }
  double Cost() const { return cost_; }
  void SaveDc() {
    if (saved_.size() < 1000) saved_.push_back(dc);
  }
  void RestoreDc(int64_t which) {
    // Negative: counted back from the newest saved state; positive: a level from 1.
    size_t level;
    if (which < 0) {
      if (uint64_t(-which) > saved_.size()) return;
      level = saved_.size() - size_t(-which);
    } else {
      if (which == 0 || uint64_t(which) > saved_.size()) return;
      level = size_t(which) - 1;
    }
    dc = saved_[level];
    saved_.resize(level);
  }

  void Shape(const QPainterPath& path) {
    const QTransform t = LogicalToImage();
    const QPen pen = QtPen(t);
    const QBrush brush = QtBrush();
    if (!Drawable(t, path.boundingRect(), pen)) return;
    QPainterPath p = path;
    p.setFillRule(dc.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    const bool background = dc.brush.style == 2 && dc.bkMode == kOpaque;
    const QPainterPath mapped = t.map(p);
    if (brush.style() != Qt::NoBrush) Charge(FillCost(mapped) * (background ? 2 : 1));
    Charge(StrokeCost(p, mapped, pen, t));
    painter_.setTransform(t);
    if (background) painter_.fillPath(p, dc.bkColor);
    painter_.setPen(pen);
    painter_.setBrush(brush);
    painter_.drawPath(p);
  }
  void Lines(const QPolygonF& points) {
    const QTransform t = LogicalToImage();
    const QPen pen = QtPen(t);
    if (points.size() < 2 || !Drawable(t, points.boundingRect(), pen)) return;
    QPainterPath logical;
    logical.addPolygon(points);
    Charge(StrokeCost(logical, t.map(logical), pen, t));
    painter_.setTransform(t);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(points);
  }
  void Rectangle(const QRectF& r) {
    QPainterPath p;
    p.addRect(r.normalized());
    Shape(p);
  }
  void Ellipse(const QRectF& r) {
    QPainterPath p;
    p.addEllipse(r.normalized());
    Shape(p);
  }
  void RoundRect(const QRectF& r, double w, double h) {
    QPainterPath p;
    p.addRoundedRect(r.normalized(), std::abs(w) / 2, std::abs(h) / 2);
    Shape(p);
  }
  void Polygons(const std::vector<QPolygonF>& polygons) {
    QPainterPath p;
    for (const QPolygonF& polygon : polygons)
      if (polygon.size() >= 2) {
        p.addPolygon(polygon);
        p.closeSubpath();
      }
    Shape(p);
  }
  void MoveTo(QPointF to) { dc.position = to; }
  void LineTo(QPointF to) {
    Lines(QPolygonF({dc.position, to}));
    dc.position = to;
  }
  void SetPixel(QPointF at, QColor color) {
    const QPointF p = LogicalToImage().map(at);
    // Outside the picture (or not a number): nothing to set, and nothing
    // for the painter to round into an integer.
    if (!(p.x() >= 0 && p.x() < imageRect_.width() && p.y() >= 0 && p.y() < imageRect_.height()))
      return;
    painter_.resetTransform();
    painter_.fillRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1), color);
  }

  // Text is drawn in image pixels, so that tiny logical units cannot round
  // the font away; the font's height goes through the vertical scale.
  void Text(QPointF at, const QString& text) {
    if (text.isEmpty()) return;
    const bool updateCp = dc.textAlign & 1;
    const QTransform t = LogicalToImage();
    const QPointF origin = t.map(updateCp ? dc.position : at);
    if (!InReach(QRectF(origin, QSizeF(1, 1)))) return;
    const double scale = std::hypot(t.m21(), t.m22());
    double pixels = dc.font.height == 0  ? kDefaultFontPixels
                    : dc.font.height < 0 ? -dc.font.height * scale
                                         : dc.font.height * scale * 0.85;  // cell to em height
    pixels = std::round(std::clamp(pixels, 1.0, 2.0 * kMaxMetafileSide));
    QFont font;
    if (!dc.font.face.isEmpty()) font.setFamily(dc.font.face);
    font.setPixelSize(int(pixels));
    font.setWeight(QFont::Weight(std::clamp(dc.font.weight == 0 ? 400 : dc.font.weight, 1, 1000)));
    font.setItalic(dc.font.italic);
    font.setUnderline(dc.font.underline);
    font.setStrikeOut(dc.font.strikeOut);
    ChargeText(font, text);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    double x = origin.x(), y = origin.y();
    switch (dc.textAlign & 6) {
      case 6:  // TA_CENTER
        x -= width / 2;
        break;
      case 2:  // TA_RIGHT
        x -= width;
        break;
      default:  // TA_LEFT
        break;
    }
    switch (dc.textAlign & 24) {
      case 24:  // TA_BASELINE
        break;
      case 8:  // TA_BOTTOM
        y -= metrics.descent();
        break;
      default:  // TA_TOP
        y += metrics.ascent();
        break;
    }
    const QRectF box(x, y - metrics.ascent(), width, metrics.height());
    if (InReach(box)) {
      Charge(kCostPerFilledPixel * VisibleArea(box) * (dc.bkMode == kOpaque ? 2 : 1));
      painter_.resetTransform();
      painter_.setFont(font);
      if (dc.bkMode == kOpaque) painter_.fillRect(box, dc.bkColor);
      painter_.setPen(dc.textColor);
      painter_.drawText(QPointF(x, y), text);
    }
    if (updateCp) dc.position = t.inverted().map(QPointF(origin.x() + width, origin.y()));
  }

 private:
  // Paid before the text is measured, since measuring is already the work:
  // each character at its size, each font and each character met for the
  // first time (loading a font, finding a fallback font for a character).
  void ChargeText(const QFont& font, const QString& text) {
    const double size = font.pixelSize();
    Charge(
        kCostPerText +
        double(text.size()) *
            (kCostPerCharacter +
             kCostPerGlyphPixel * std::min(size * size, imageRect_.width() * imageRect_.height())));
    if (fonts_.insert(font.key()).second) Charge(kCostPerNewFont);
    for (QChar c : text) {
      if (charactersSeen_[c.unicode()]) continue;
      charactersSeen_[c.unicode()] = true;
      Charge(c.unicode() < 0x100 ? kCostPerNewLatinCharacter : kCostPerNewCharacter);
    }
  }
  // Within the range where the painter's integer and fixed-point arithmetic
  // is safe, and near enough to the picture to matter.
  static bool InReach(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.right()) && std::isfinite(r.top()) &&
           std::isfinite(r.bottom()) && r.width() <= kMaxShapeExtent &&
           r.height() <= kMaxShapeExtent && std::abs(r.left()) <= kMaxShapeExtent &&
           std::abs(r.top()) <= kMaxShapeExtent;
  }
  // A shape is drawn when it lies in reach and, with half its pen around it,
  // touches the picture.
  bool Drawable(const QTransform& t, const QRectF& logical, const QPen& pen) const {
    const QRectF r = t.mapRect(logical);
    if (!InReach(r)) return false;
    const double margin = pen.style() == Qt::NoPen ? 0 : PenPixels(t, pen) / 2 + 1;
    return r.adjusted(-margin, -margin, margin, margin).intersects(imageRect_);
  }
  // The pen's width on the picture; the mapping may stretch it.
  static double PenPixels(const QTransform& t, const QPen& pen) {
    if (pen.isCosmetic()) return std::max(1.0, pen.widthF());
    const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    return std::max(1.0, pen.widthF() * scale);
  }
  double VisibleArea(const QRectF& r) const {
    const QRectF visible = r.normalized().intersected(imageRect_);
    return visible.isValid() ? visible.width() * visible.height() : 0;
  }
  double FillCost(const QPainterPath& mapped) const {
    return kCostPerPathElement * mapped.elementCount() +
           kCostPerFilledPixel * VisibleArea(mapped.boundingRect());
  }
  // Dashes are laid out where the stroker works: a cosmetic pen's on the
  // picture, any other pen's in logical units, in multiples of its width.
  double StrokeCost(const QPainterPath& logical, const QPainterPath& mapped, const QPen& pen,
                    const QTransform& t) const {
    if (pen.style() == Qt::NoPen) return 0;
    const double length = mapped.length();
    const bool cosmetic = pen.isCosmetic();
    double cost = kCostPerPathElement * mapped.elementCount() +
                  (cosmetic ? kCostPerCosmeticPixel : kCostPerStrokedPixel) * length;
    if (pen.style() != Qt::SolidLine) {
      double period = 0;
      for (double d : pen.dashPattern()) period += d;
      if (cosmetic) {
        cost += kCostPerCosmeticDash * length / period;
      } else {
        const double width = PenPixels(t, pen);
        cost += kCostPerDash * logical.length() / (period * pen.widthF()) +
                kCostWideDash * length * width * std::min(width, kWideDashWidthLimit);
      }
    }
    return std::isfinite(cost) ? cost : kMaxMetafileCost * 2;
  }
  // The pen on the picture's scale. Thinner than a pixel it is one pixel,
  // as on the system the files come from; wider than the painter allows it
  // is cut back to that.
  QPen QtPen(const QTransform& t) const {
    const int style = dc.pen.style & 0xF;
    if (style == 5) return Qt::NoPen;  // PS_NULL
    QPen pen(dc.pen.color);
    const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    const double pixels = dc.pen.width * scale;
    if (dc.pen.cosmetic || !(pixels >= 1)) {
      pen.setCosmetic(true);
      pen.setWidthF(1);
    } else {
      // The painter takes no pen of 32,768 units or more (it would quietly
      // draw a thin one), neither logical nor on the picture.
      pen.setWidthF(std::min({dc.pen.width, kMaxPenWidth, kMaxPenWidth / scale}));
    }
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine};
    pen.setStyle(style < 5 ? kStyles[style] : Qt::SolidLine);
    // The older pen records dash only a pen of one device pixel; a wider one
    // of theirs draws solid, as on the system the files come from.
    if (dc.pen.simpleDashes && PenPixels(t, pen) > 1.5) pen.setStyle(Qt::SolidLine);
    return pen;
  }
  QBrush QtBrush() const {
    switch (dc.brush.style) {
      case 1:  // BS_NULL
        return Qt::NoBrush;
      case 2: {
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                  Qt::BDiagPattern, Qt::FDiagPattern,
                                                  Qt::CrossPattern, Qt::DiagCrossPattern};
        const int h = dc.brush.hatch;
        return QBrush(dc.brush.color, h >= 0 && h < 6 ? kHatches[h] : Qt::SolidPattern);
      }
      default:
        return QBrush(dc.brush.color);
    }
  }

  QPainter painter_;
  QTransform deviceToImage_;
  QRectF imageRect_;
  std::vector<DcState> saved_;
  size_t firstFree_ = 0;
  double cost_ = 0;
  std::set<QString> fonts_;
  std::vector<bool> charactersSeen_ = std::vector<bool>(0x10000);
};

// The sides arrive as computed, so that a size beyond an int is refused
// before it is converted to one.
QImage NewImage(double width, double height) {
  if (!(width >= 1 && height >= 1)) throw BadMetafile{"leeres Bild"};
  if (width > kMaxMetafileSide || height > kMaxMetafileSide) throw BadMetafile{"Bild zu groß"};
  QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw BadMetafile{"zu wenig Arbeitsspeicher"};
  image.fill(Qt::transparent);
  return image;
}

QString Cp1252Text(std::string_view bytes) {
  return QString::fromStdString(Cp1252ToUtf8(bytes));
}

// A face name of at most 32 characters, ended by a zero.
QString AnsiFace(std::string_view bytes) {
  const size_t end = bytes.find('\0');
  return Cp1252Text(bytes.substr(0, end));
}

// ------------------------------------------------------------ WMF

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

void PlayWmfRecord(Player& player, uint16_t function, const Fields& f) {
  // Parameters are 16-bit words; many records list coordinates y before x.
  auto w = [&f](size_t i) { return f.I16(2 * i); };
  auto points = [&](size_t first, size_t count) {
    QPolygonF polygon;
    for (size_t i = 0; i < count; ++i) polygon << QPointF(w(first + 2 * i), w(first + 2 * i + 1));
    return polygon;
  };
  DcState& dc = player.dc;
  // clang-format off
  switch (function) {
    case 0x020B: dc.winOrg = QPointF(w(1), w(0)); break;  // SETWINDOWORG
    case 0x020C: dc.winExt = QSizeF(w(1), w(0)); break;   // SETWINDOWEXT
    case 0x0102: dc.bkMode = w(0); break;                  // SETBKMODE
    case 0x0201: dc.bkColor = ColorRef(f.U32(0)); break;   // SETBKCOLOR
    case 0x0209: dc.textColor = ColorRef(f.U32(0)); break;  // SETTEXTCOLOR
    case 0x0106: dc.polyFill = w(0); break;                 // SETPOLYFILLMODE
    case 0x012E: dc.textAlign = f.U16(0); break;            // SETTEXTALIGN
    case 0x001E: player.SaveDc(); break;                    // SAVEDC
    case 0x0127: player.RestoreDc(w(0)); break;             // RESTOREDC
    case 0x02FA:                                            // CREATEPENINDIRECT
      player.AddObject(Pen{f.U16(0), double(w(1)), ColorRef(f.U32(6)), false, true});
      break;
    case 0x02FC:  // CREATEBRUSHINDIRECT
      player.AddObject(Brush{f.U16(0), ColorRef(f.U32(2)), f.U16(6)});
      break;
    case 0x02FB: {  // CREATEFONTINDIRECT
      Font font;
      font.height = w(0);
      font.weight = w(4);
      font.italic = f.U8(10);
      font.underline = f.U8(11);
      font.strikeOut = f.U8(12);
      if (f.size() > 18) font.face = AnsiFace(f.Bytes(18, std::min<size_t>(32, f.size() - 18)));
      player.AddObject(font);
      break;
    }
    case 0x0142:  // DIBCREATEPATTERNBRUSH
    case 0x01F9:  // CREATEPATTERNBRUSH: a pattern we do not draw; grey stands in
      player.AddObject(Brush{0, QColor(128, 128, 128), 0});
      break;
    case 0x00F7:  // CREATEPALETTE
    case 0x06FF:  // CREATEREGION
      player.AddObject(Placeholder{});
      break;
    case 0x012D: player.Select(f.U16(0)); break;  // SELECTOBJECT
    case 0x01F0: player.Delete(f.U16(0)); break;  // DELETEOBJECT
    case 0x041B: player.Rectangle(QRectF(QPointF(w(3), w(2)), QPointF(w(1), w(0)))); break;
    case 0x0418: player.Ellipse(QRectF(QPointF(w(3), w(2)), QPointF(w(1), w(0)))); break;
    case 0x061C:  // ROUNDRECT
      player.RoundRect(QRectF(QPointF(w(5), w(4)), QPointF(w(3), w(2))), w(1), w(0));
      break;
    case 0x0324: player.Polygons({points(1, f.U16(0))}); break;  // POLYGON
    case 0x0325: player.Lines(points(1, f.U16(0))); break;       // POLYLINE
    case 0x0538: {                                               // POLYPOLYGON
      const size_t n = f.U16(0);
      std::vector<QPolygonF> polygons;
      size_t at = 1 + n;
      for (size_t i = 0; i < n; ++i) {
        const size_t count = f.U16(2 * (1 + i));
        polygons.push_back(points(at, count));
        at += 2 * count;
      }
      player.Polygons(polygons);
      break;
    }
    case 0x0214: player.MoveTo(QPointF(w(1), w(0))); break;  // MOVETO
    case 0x0213: player.LineTo(QPointF(w(1), w(0))); break;  // LINETO
    case 0x041F: player.SetPixel(QPointF(w(3), w(2)), ColorRef(f.U32(0))); break;
    case 0x0521: {  // TEXTOUT: length, text padded to words, y, x
      const size_t n = f.U16(0);
      const QString text = Cp1252Text(f.Bytes(2, n));
      const size_t at = 1 + (n + 1) / 2;
      player.Text(QPointF(w(at + 1), w(at)), text);
      break;
    }
    case 0x0A32: {  // EXTTEXTOUT: y, x, length, options, [rectangle], text
      const size_t n = f.U16(4);
      const size_t textAt = (f.U16(6) & 0x0006) ? 16 : 8;
      player.Text(QPointF(w(1), w(0)), Cp1252Text(f.Bytes(textAt, n)));
      break;
    }
    default: break;  // records that draw nothing we show
  }
  // clang-format on
}

QImage PlayWmf(const QByteArray& data, double& cost) {
  const Fields file(data.constData(), size_t(data.size()));
  size_t at = 0;
  bool placeable = false;
  QRectF bounds;
  double width = 0, height = 0;
  if (file.size() >= 4 && file.U32(0) == kPlaceableKey) {
    placeable = true;
    const int left = file.I16(6), top = file.I16(8), right = file.I16(10), bottom = file.I16(12);
    const int inch = file.U16(14);
    if (inch == 0) throw BadMetafile{"keine Einheiten pro Zoll"};
    bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    width = std::round(std::abs(right - left) * 96.0 / inch);
    height = std::round(std::abs(bottom - top) * 96.0 / inch);
    at = 22;
  }
  const uint16_t type = file.U16(at), headerWords = file.U16(at + 2);
  if ((type != 1 && type != 2) || headerWords != 9) throw BadMetafile{"kein WMF-Kopf"};
  const size_t objectCount = file.U16(at + 10);
  at += 18;

  // The records, checked once before anything is drawn.
  struct Record {
    uint16_t function;
    Fields fields;
  };
  std::vector<Record> records;
  while (at + 6 <= file.size()) {
    const uint32_t words = file.U32(at);
    const uint16_t function = file.U16(at + 4);
    if (function == 0) break;  // EOF
    if (words < 3 || words > (file.size() - at) / 2) throw BadMetafile{"Datensatz ungültig"};
    if (records.size() >= size_t(kMaxRecords)) throw BadMetafile{"zu viele Datensätze"};
    records.push_back({function, file.Sub(at + 6, size_t(words) * 2 - 6)});
    at += size_t(words) * 2;
  }

  if (!placeable) {
    // Without the placeable header the window's extent gives the size.
    QPointF origin;
    QSizeF extent;
    for (const Record& r : records) {
      if (r.function == 0x020B) origin = QPointF(r.fields.I16(2), r.fields.I16(0));
      if (r.function == 0x020C) extent = QSizeF(r.fields.I16(2), r.fields.I16(0));
    }
    if (extent.width() == 0 || extent.height() == 0) throw BadMetafile{"Bildgröße unbekannt"};
    bounds = QRectF(origin, extent);
    width = std::abs(extent.width());
    height = std::abs(extent.height());
  }

  QImage image = NewImage(width, height);
  {
    Player player(image, QTransform());
    // Played into the picture's rectangle: the window maps onto it, whatever
    // viewport the records ask for.
    player.dc.mapMode = kMapAnisotropic;
    player.dc.winOrg = bounds.topLeft();
    player.dc.winExt = bounds.size();
    player.dc.vpExt = QSizeF(image.width(), image.height());
    player.objects.resize(objectCount);
    try {
      for (const Record& r : records) {
        player.Charge(kCostPerRecord);
        PlayWmfRecord(player, r.function, r.fields);
      }
    } catch (const BadMetafile&) {
      cost = player.Cost();
      throw;
    }
    cost = player.Cost();
  }
  return image;
}

// ------------------------------------------------------------ EMF

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"

QRectF RectL(const Fields& f, size_t at) {
  return QRectF(QPointF(f.I32(at), f.I32(at + 4)), QPointF(f.I32(at + 8), f.I32(at + 12)));
}
QPointF PointL(const Fields& f, size_t at) {
  return QPointF(f.I32(at), f.I32(at + 4));
}

QPolygonF EmfPoints(const Fields& f, size_t at, size_t count, bool small) {
  const size_t step = small ? 4 : 8;
  if (count > (f.size() - std::min(f.size(), at)) / step) throw BadMetafile{"Datensatz zu kurz"};
  QPolygonF polygon;
  polygon.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i)
    polygon << (small ? QPointF(f.I16(at + 4 * i), f.I16(at + 4 * i + 2)) : PointL(f, at + 8 * i));
  return polygon;
}

// POLYPOLYGON: bounds, the number of polygons, the number of all points,
// the point count of each polygon, then the points.
std::vector<QPolygonF> EmfPolygons(const Fields& f, bool small) {
  const size_t n = f.U32(24);
  if (n > f.size() / 4) throw BadMetafile{"Datensatz zu kurz"};
  std::vector<QPolygonF> polygons;
  size_t at = 32 + 4 * n;
  for (size_t i = 0; i < n; ++i) {
    const size_t count = f.U32(32 + 4 * i);
    if (count > f.size()) throw BadMetafile{"Datensatz zu kurz"};
    polygons.push_back(EmfPoints(f, at, count, small));
    at += count * (small ? 4 : 8);
  }
  return polygons;
}

void SelectStock(Player& player, uint32_t stock) {
  DcState& dc = player.dc;
  switch (stock) {
    case 0:
      dc.brush = Brush{0, Qt::white, 0};
      break;
    case 1:
      dc.brush = Brush{0, QColor(192, 192, 192), 0};
      break;
    case 2:
      dc.brush = Brush{0, QColor(128, 128, 128), 0};
      break;
    case 3:
      dc.brush = Brush{0, QColor(64, 64, 64), 0};
      break;
    case 4:
      dc.brush = Brush{0, Qt::black, 0};
      break;
    case 5:
      dc.brush = Brush{1, Qt::white, 0};
      break;
    case 6:
      dc.pen = Pen{0, 0, Qt::white, true};
      break;
    case 7:
      dc.pen = Pen{0, 0, Qt::black, true};
      break;
    case 8:
      dc.pen = Pen{5, 0, Qt::black, true};
      break;
    default:
      if (stock >= 10 && stock <= 17) dc.font = Font{};
      break;
  }
}

void PlayEmfRecord(Player& player, uint32_t type, const Fields& f) {
  // Offsets are counted from the record's start; its type and size come first.
  DcState& dc = player.dc;
  // clang-format off
  switch (type) {
    case 9: dc.winExt = QSizeF(f.I32(8), f.I32(12)); break;    // SETWINDOWEXTEX
    case 10: dc.winOrg = PointL(f, 8); break;                  // SETWINDOWORGEX
    case 11: dc.vpExt = QSizeF(f.I32(8), f.I32(12)); break;    // SETVIEWPORTEXTEX
    case 12: dc.vpOrg = PointL(f, 8); break;                   // SETVIEWPORTORGEX
    case 17: dc.mapMode = int(f.U32(8)); break;                // SETMAPMODE
    case 18: dc.bkMode = int(f.U32(8)); break;                 // SETBKMODE
    case 19: dc.polyFill = int(f.U32(8)); break;               // SETPOLYFILLMODE
    case 22: dc.textAlign = f.U32(8); break;                   // SETTEXTALIGN
    case 24: dc.textColor = ColorRef(f.U32(8)); break;         // SETTEXTCOLOR
    case 25: dc.bkColor = ColorRef(f.U32(8)); break;           // SETBKCOLOR
    case 27: player.MoveTo(PointL(f, 8)); break;               // MOVETOEX
    case 54: player.LineTo(PointL(f, 8)); break;               // LINETO
    case 33: player.SaveDc(); break;                           // SAVEDC
    case 34: player.RestoreDc(f.I32(8)); break;                // RESTOREDC
    case 15: player.SetPixel(PointL(f, 8), ColorRef(f.U32(16))); break;  // SETPIXELV
    case 37: {                                                 // SELECTOBJECT
      const uint32_t index = f.U32(8);
      if (index & 0x80000000u)
        SelectStock(player, index & 0x7FFFFFFFu);
      else
        player.Select(index);
      break;
    }
    case 40: player.Delete(f.U32(8)); break;  // DELETEOBJECT
    case 38:                                  // CREATEPEN
      player.SetObject(f.U32(8),
                       Pen{int(f.U32(12)), double(f.I32(16)), ColorRef(f.U32(24)), false, true});
      break;
    case 95:  // EXTCREATEPEN
      // Without PS_GEOMETRIC the pen is cosmetic: one pixel.
      player.SetObject(f.U32(8), Pen{int(f.U32(28)), double(f.U32(32)), ColorRef(f.U32(40)),
                                     !(f.U32(28) & 0x10000)});
      break;
    case 39:  // CREATEBRUSHINDIRECT
      player.SetObject(f.U32(8), Brush{int(f.U32(12)), ColorRef(f.U32(16)), int(f.U32(20))});
      break;
    case 93:  // CREATEMONOBRUSH
    case 94:  // CREATEDIBPATTERNBRUSHPT: a pattern we do not draw; grey stands in
      player.SetObject(f.U32(8), Brush{0, QColor(128, 128, 128), 0});
      break;
    case 49:  // CREATEPALETTE
      player.SetObject(f.U32(8), Placeholder{});
      break;
    case 82: {  // EXTCREATEFONTINDIRECTW
      Font font;
      font.height = f.I32(12);
      font.weight = f.I32(28);
      font.italic = f.U8(32);
      font.underline = f.U8(33);
      font.strikeOut = f.U8(34);
      const std::string_view face = f.Bytes(40, 64);
      QString name;
      for (size_t i = 0; i + 1 < face.size(); i += 2) {
        const char16_t c = char16_t(uint8_t(face[i]) | uint8_t(face[i + 1]) << 8);
        if (c == 0) break;
        name += QChar(c);
      }
      font.face = name;
      player.SetObject(f.U32(8), font);
      break;
    }
    case 42: player.Ellipse(RectL(f, 8)); break;    // ELLIPSE
    case 43: player.Rectangle(RectL(f, 8)); break;  // RECTANGLE
    case 44:                                        // ROUNDRECT
      player.RoundRect(RectL(f, 8), f.I32(24), f.I32(28));
      break;
    case 3: player.Polygons({EmfPoints(f, 28, f.U32(24), false)}); break;   // POLYGON
    case 86: player.Polygons({EmfPoints(f, 28, f.U32(24), true)}); break;   // POLYGON16
    case 4: player.Lines(EmfPoints(f, 28, f.U32(24), false)); break;        // POLYLINE
    case 87: player.Lines(EmfPoints(f, 28, f.U32(24), true)); break;        // POLYLINE16
    case 8: player.Polygons(EmfPolygons(f, false)); break;   // POLYPOLYGON
    case 91: player.Polygons(EmfPolygons(f, true)); break;   // POLYPOLYGON16
    case 83:    // EXTTEXTOUTA
    case 84: {  // EXTTEXTOUTW
      const QPointF at = PointL(f, 36);
      const size_t n = f.U32(44), offset = f.U32(48);
      QString text;
      if (type == 83) {
        text = Cp1252Text(f.Bytes(offset, n));
      } else {
        if (n > f.size() / 2) throw BadMetafile{"Datensatz zu kurz"};
        const std::string_view bytes = f.Bytes(offset, 2 * n);
        for (size_t i = 0; i < n; ++i)
          text += QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
      }
      player.Text(at, text);
      break;
    }
    default: break;  // records that draw nothing we show
  }
  // clang-format on
}

QImage PlayEmf(const QByteArray& data, double& cost) {
  const Fields file(data.constData(), size_t(data.size()));
  if (file.size() < 88 || file.U32(0) != 1 || file.U32(40) != kEmfSignature)
    throw BadMetafile{"kein EMF-Kopf"};
  const uint32_t headerSize = file.U32(4);
  if (headerSize < 88 || headerSize % 4 || headerSize > file.size())
    throw BadMetafile{"EMF-Kopf ungültig"};
  const QRectF bounds = RectL(file, 8);
  const QRectF frame = RectL(file, 24);  // hundredths of a millimetre
  const size_t handles = file.U16(56);
  const double deviceX = file.I32(72), deviceY = file.I32(76);
  const double millimetresX = file.I32(80), millimetresY = file.I32(84);

  // The frame in the reference device's pixels, where the records draw.
  QRectF frameDevice;
  double width = 0, height = 0;
  if (frame.width() > 0 && frame.height() > 0) {
    width = std::round(frame.width() * 96.0 / 2540.0);
    height = std::round(frame.height() * 96.0 / 2540.0);
    if (deviceX > 0 && deviceY > 0 && millimetresX > 0 && millimetresY > 0) {
      const double sx = deviceX / (millimetresX * 100), sy = deviceY / (millimetresY * 100);
      frameDevice =
          QRectF(frame.left() * sx, frame.top() * sy, frame.width() * sx, frame.height() * sy);
    }
  }
  if (!frameDevice.isValid() || width <= 0 || height <= 0) {
    // The bounds are inclusive device pixels.
    frameDevice = QRectF(bounds.left(), bounds.top(), bounds.width() + 1, bounds.height() + 1);
    if (width <= 0 || height <= 0) {
      width = std::floor(frameDevice.width());
      height = std::floor(frameDevice.height());
    }
  }
  if (!frameDevice.isValid()) throw BadMetafile{"leeres Bild"};

  struct Record {
    uint32_t type;
    Fields fields;
  };
  std::vector<Record> records;
  size_t at = headerSize;
  while (at + 8 <= file.size()) {
    const uint32_t type = file.U32(at), size = file.U32(at + 4);
    if (size < 8 || size % 4 || size > file.size() - at) throw BadMetafile{"Datensatz ungültig"};
    if (type == 14) break;  // EOF
    if (records.size() >= size_t(kMaxRecords)) throw BadMetafile{"zu viele Datensätze"};
    records.push_back({type, file.Sub(at, size)});
    at += size;
  }

  QImage image = NewImage(width, height);
  QTransform deviceToImage = QTransform::fromTranslate(-frameDevice.left(), -frameDevice.top());
  deviceToImage *= QTransform::fromScale(image.width() / frameDevice.width(),
                                         image.height() / frameDevice.height());
  {
    Player player(image, deviceToImage);
    player.objects.resize(std::max<size_t>(handles, 1));
    try {
      for (const Record& r : records) {
        player.Charge(kCostPerRecord);
        PlayEmfRecord(player, r.type, r.fields);
      }
    } catch (const BadMetafile&) {
      cost = player.Cost();
      throw;
    }
    cost = player.Cost();
  }
  return image;
}

template <typename Play>
QImage Render(const QByteArray& data, std::string& why, double* cost, Play play) {
  double spent = 0;
  try {
    QImage image = play(data, spent);
    if (cost) *cost = spent;
    return image;
  } catch (const BadMetafile& e) {
    why = e.why;
  } catch (const std::bad_alloc&) {
    why = "zu wenig Arbeitsspeicher";
  }
  if (cost) *cost = spent;
  return QImage();
}

}  // namespace

QImage RenderWmf(const QByteArray& data, std::string& why, double* cost) {
  return Render(data, why, cost, PlayWmf);
}

QImage RenderEmf(const QByteArray& data, std::string& why, double* cost) {
  return Render(data, why, cost, PlayEmf);
}
