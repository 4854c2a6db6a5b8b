/*
 * Draws curves of expressions in a view that can be panned and zoomed, and exports the same
 * drawing as PNG or SVG. Each curve compiles its text into a sampler; SampleCurves fills per-pixel
 * columns of value runs, cached until the view, the area or Invalidate changes them, and
 * DrawCurves turns those runs into simplified strokes. Render is shared by the screen, which adds
 * the crosshair, and by the exports, which add a legend instead. Mouse, wheel and keys all change
 * view_ through SetView, which refuses ranges SpanAllowed rejects and tells screen readers about
 * the new range.
 */
#include "PlotWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "NumberFormat.h"

namespace {

// One wheel notch zooms to this share of the range.
constexpr double kZoomPerNotch = 0.8;
// Narrower ranges than this share of their magnitude run out of double
// precision between two pixels; wider ones out of sense.
constexpr double kMinSpan = 1e-12, kMaxSpan = 1e12;
// Off-screen points are pulled in to this far outside, far enough that the
// visible part of a line keeps its slope.
constexpr double kClampPixels = 1e5;
// Points per stroke when drawing a curve.
constexpr qsizetype kStretch = 8;

// Drops the points of a polyline that lie within a fraction of a pixel of
// the segment that replaces them: smooth stretches need a few points, not
// four per column, and stroking costs by the point. From each point kept,
// the directions that pass every later point closely enough narrow down to
// a sector; the first point outside it ends the segment (sleeve fitting).
void Simplify(QPolygonF& line) {
  // Points whose distance to the segment that replaces them stays under 0.2 px may be dropped.
  constexpr double kTolerance = 0.2;
  // Consecutive repeats go first, so a new direction is never taken from a zero-length step.
  line.erase(std::unique(line.begin(), line.end()), line.end());
  // Two points or fewer are already a single segment.
  if (line.size() < 3) return;
  QPolygonF out;
  out.reserve(line.size());
  QPointF anchor = line[0];
  out << anchor;
  double ref = 0, lo = 0, hi = 0;
  bool open = false;  // a point after the anchor fixed the reference direction
  // Opens a new sleeve from anchor towards p. The sector's half-width is the angle at which p's
  // tolerance disc is seen: asin(0.2 / 10) ≈ 0.02 rad for a point 10 px away, and the full
  // half-plane when p lies within 0.2 px.
  auto start = [&](QPointF p) {
    const QPointF v = p - anchor;
    ref = std::atan2(v.y(), v.x());
    const double d = std::hypot(v.x(), v.y());
    const double w = d > kTolerance ? std::asin(kTolerance / d) : std::numbers::pi / 2;
    lo = -w;
    hi = w;
    open = true;
  };
  for (qsizetype k = 1; k < line.size(); ++k) {
    const QPointF p = line[k];
    if (!open) {
      start(p);
      continue;
    }
    const QPointF v = p - anchor;
    const double d = std::hypot(v.x(), v.y());
    // The angle from the reference direction, in (-pi, pi].
    double theta = std::atan2(v.y(), v.x()) - ref;
    if (theta > std::numbers::pi) theta -= 2 * std::numbers::pi;
    if (theta <= -std::numbers::pi) theta += 2 * std::numbers::pi;
    // A point outside the sector, or behind the anchor, ends the segment at the previous point,
    // which becomes the new anchor.
    if (theta < lo || theta > hi || std::fabs(theta) > std::numbers::pi / 2) {
      anchor = line[k - 1];
      out << anchor;
      start(p);
      continue;
    }
    const double w = d > kTolerance ? std::asin(kTolerance / d) : std::numbers::pi / 2;
    // Otherwise the sector narrows to the directions that also pass close to this point.
    lo = std::max(lo, theta - w);
    hi = std::min(hi, theta + w);
  }
  // The last point is always kept, so the ends of a piece never move.
  out << line.back();
  line = out;
}

// Accepts a range only when its width is finite, under 1e12, and more than 1e-12 times its largest
// bound (or 1). For example, 1e6 to 1e6 + 1e-7 is refused, since 1e-7 is below 1e-6.
bool SpanAllowed(double lo, double hi) {
  const double span = hi - lo;
  const double magnitude = std::max({1.0, std::fabs(lo), std::fabs(hi)});
  return std::isfinite(span) && span > kMinSpan * magnitude && span < kMaxSpan;
}

// The share of the range one Shift+arrow moves the view.
constexpr double kPanShare = 0.1;
// Keyboard crosshair steps per tick step.
constexpr int kStepsPerTick = 10;

// A straight per-channel mix: t = 0 gives a and t = 1 gives b. The result is always opaque.
QColor Blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

// A chart to a screen reader: its name is the crosshair's readout while
// there is one (readers speak a focused object's new name, not a new value),
// its description names the curves and the visible range.
class TPlotAccessible : public QAccessibleWidget {
 public:
  explicit TPlotAccessible(TPlotWidget* plot) : QAccessibleWidget(plot, QAccessible::Chart) {}

  QString text(QAccessible::Text t) const override {
    auto* plot = static_cast<TPlotWidget*>(widget());
    switch (t) {
      case QAccessible::Name: {
        const QString readout = plot->Readout();
        // With no keyboard crosshair, the name falls back to the plot's title text.
        return readout.isEmpty() ? plot->Texts().Name : readout;
      }
      case QAccessible::Value:
        return plot->Readout();
      case QAccessible::Description:
        return plot->AccessibleDescription();
      default:
        return QAccessibleWidget::text(t);
    }
  }
};

// Any other object is left to Qt's other factories.
QAccessibleInterface* PlotAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TPlotWidget"))
    if (auto* plot = qobject_cast<TPlotWidget*>(object)) return new TPlotAccessible(plot);
  return nullptr;
}

}  // namespace

// A curve keeps its palette slot across ReplaceCurve, so its colour stays the same; columns holds
// its last sampling.
struct TPlotWidget::Curve {
  Curve(const TParser& source, int slot) : sampler(source), slot(slot) {}
  TPlotSampler sampler;
  QString text;
  int slot;
  std::vector<TPlotColumn> columns;
};

// Where the curve area lies in the widget, the tick values and their step on each axis, and the
// font they were measured with.
struct TPlotWidget::Layout {
  QRectF area;
  std::vector<double> xTicks, yTicks;
  double xStep = 0, yStep = 0;
  QFont font;
};

TPlotWidget::TPlotWidget(const TParser& source, char decimalSeparator, QWidget* parent)
    : QWidget(parent), source_(source), decimalSeparator_(decimalSeparator) {
  // The static's initialiser runs once, so the factory is installed once per process however many
  // plots are built.
  static const bool accessible = (QAccessible::installFactory(&PlotAccessibleFactory), true);
  (void)accessible;
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Small enough for a narrow window beside the curve list.
  setMinimumSize(160, 120);
  // Render fills the whole widget before drawing, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
}

TPlotWidget::~TPlotWidget() = default;

QColor TPlotWidget::Palette(int slot) {
  // Mid-light, saturated hues: each keeps a contrast of about 3:1 or more
  // against white and against a dark grey, and they differ in hue and in
  // lightness, so they stay apart for most colour-blind eyes too.
  static const QColor colors[kMaxCurves] = {
      QColor(0x1f, 0x77, 0xd4),  // blue
      QColor(0xe0, 0x4a, 0x1b),  // vermilion
      QColor(0x1e, 0x9e, 0x4a),  // green
      QColor(0xa8, 0x4c, 0xd8),  // violet
      QColor(0xc9, 0x8a, 0x00),  // amber
  };
  // Wraps any slot, negative ones included: 7 gives colour 2 and -1 gives colour 4.
  return colors[((slot % kMaxCurves) + kMaxCurves) % kMaxCurves];
}

// Returns the lowest of the five slots that no curve uses, so a removed curve's colour comes back
// first: with slots 0 and 2 taken, it returns 1. When all five are taken, it returns the curve
// count, which Palette wraps.
int TPlotWidget::FreeSlot() const {
  for (int slot = 0; slot < kMaxCurves; ++slot) {
    bool used = false;
    for (const auto& c : curves_) used = used || c->slot == slot;
    if (!used) return slot;
  }
  return static_cast<int>(curves_.size());
}

// The new curve takes FreeSlot's colour. The sampler compiles the untrimmed text, but the text is
// stored trimmed.
std::optional<TPlotError> TPlotWidget::AddCurve(const QString& text) {
  auto curve = std::make_unique<Curve>(source_, FreeSlot());
  // A text that does not compile leaves the curve list unchanged and returns its error.
  if (auto error = curve->sampler.Compile(text.toStdString())) return error;
  curve->text = text.trimmed();
  curves_.push_back(std::move(curve));
  Invalidate();
  Announce(QAccessible::DescriptionChanged);
  return std::nullopt;
}

std::optional<TPlotError> TPlotWidget::ReplaceCurve(int index, const QString& text) {
  // An index outside the list appends a new curve instead.
  if (index < 0 || index >= CurveCount()) return AddCurve(text);
  auto curve = std::make_unique<Curve>(source_, curves_[index]->slot);
  if (auto error = curve->sampler.Compile(text.toStdString())) return error;
  curve->text = text.trimmed();
  curves_[index] = std::move(curve);
  Invalidate();
  Announce(QAccessible::DescriptionChanged);
  return std::nullopt;
}

// The removed curve's slot becomes free for the next curve added.
void TPlotWidget::RemoveCurve(int index) {
  if (index < 0 || index >= CurveCount()) return;
  curves_.erase(curves_.begin() + index);
  Invalidate();
  Announce(QAccessible::DescriptionChanged);
}

QString TPlotWidget::CurveText(int index) const {
  return index >= 0 && index < CurveCount() ? curves_[index]->text : QString();
}

QColor TPlotWidget::CurveColor(int index) const {
  return index >= 0 && index < CurveCount() ? Palette(curves_[index]->slot) : QColor();
}

// After a change, the curves are resampled at the next paint and listeners hear ViewChanged.
void TPlotWidget::SetView(const View& view) {
  // A refused range is dropped silently, with no signal.
  if (!SpanAllowed(view.XMin, view.XMax) || !SpanAllowed(view.YMin, view.YMax)) return;
  view_ = view;
  Invalidate();
  Announce(QAccessible::DescriptionChanged);
  emit ViewChanged();
}

// X returns to the default range and Y is fitted to the curves over it. viewMoved_, which zooming,
// panning and dragging set, is cleared.
void TPlotWidget::ResetView() {
  View view = view_;
  view.XMin = kDefaultXMin;
  view.XMax = kDefaultXMax;
  view_ = view;
  FitValues();
  viewMoved_ = false;
}

void TPlotWidget::FitValues() {
  std::vector<const std::vector<TPlotColumn>*> all;
  std::vector<std::vector<TPlotColumn>> sampled(curves_.size());
  // Samples at least 100 columns, so a tiny or hidden widget still gives a usable fit. A yPixel of
  // 0 is passed here, unlike in SampleCurves.
  const int columns = std::max(100, static_cast<int>(PlotArea().width()));
  for (size_t i = 0; i < curves_.size(); ++i) {
    curves_[i]->sampler.Sample(view_.XMin, view_.XMax, columns, 0, sampled[i]);
    all.push_back(&sampled[i]);
  }
  View view = view_;
  if (auto range = FitValueRange(all)) {
    view.YMin = range->first;
    view.YMax = range->second;
  } else {
    view.YMin = -10;
    view.YMax = 10;
  }
  if (!SpanAllowed(view.YMin, view.YMax)) {
    // A range too narrow to allow, such as 3 to 3, becomes its midpoint ± 1, here 2 to 4. Halving
    // each bound first keeps the sum from overflowing for huge values.
    const double mid = view.YMin / 2 + view.YMax / 2;
    view.YMin = mid - 1;
    view.YMax = mid + 1;
  }
  SetView(view);
}

// Only the labels change, so a repaint is enough and no resampling is needed.
void TPlotWidget::SetDecimalSeparator(char separator) {
  decimalSeparator_ = separator;
  update();
}

// The texts are fetched anew at each use, so after a language switch a repaint is enough.
void TPlotWidget::SetTextSource(std::function<TPlotTexts()> source) {
  texts_ = std::move(source);
  update();
}

// Without a source, the texts are default-constructed.
TPlotTexts TPlotWidget::Texts() const {
  return texts_ ? texts_() : TPlotTexts{};
}

QString TPlotWidget::Format(double value) const {
  // -0 compares equal to 0, so this assignment turns it into +0.
  if (value == 0) value = 0;  // no "-0"
  return QString::fromStdString(FormatNumber(value, decimalSeparator_));
}

TPlotWidget::Layout TPlotWidget::ComputeLayout(QSize size, const QFontMetricsF& metrics,
                                               double belowRoom) const {
  Layout layout;
  // belowRoom reserves space under the X labels for a legend placed below the plot.
  const double top = 10, right = 16, bottom = std::ceil(metrics.height()) + 10 + belowRoom;
  const double height = std::floor(size.height() - top - bottom);
  // Allows at most one Y tick per 2.5 text lines, and at least two. For example, 300 px of height
  // with 16 px lines allows 7.
  const int maxYTicks = std::max(2, static_cast<int>(height / (metrics.height() * 2.5)));
  layout.yTicks = PlotTicks(view_.YMin, view_.YMax, maxYTicks, &layout.yStep);
  double labelWidth = metrics.horizontalAdvance("0");
  for (double tick : layout.yTicks)
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Format(tick)));
  // Room for a few digits at least, in steps of two: panning and zooming
  // change the labels, and the area should not shift with each of them.
  const double digits2 = 2 * metrics.horizontalAdvance("0");
  // The label column is at least as wide as "-000,0", then rounded up to whole pairs of digit
  // widths. With 7 px digits and 40 px labels that is 3 pairs, 42 px, and adding 12 gives a left
  // edge of 54.
  labelWidth = std::max(labelWidth, metrics.horizontalAdvance("-000,0"));
  const double left = std::ceil(std::ceil(labelWidth / digits2) * digits2) + 12;
  const double width = std::floor(size.width() - left - right);
  // Room for the longest of the end labels, and some air.
  const double xLabel = std::max(metrics.horizontalAdvance(Format(view_.XMin)),
                                 metrics.horizontalAdvance(Format(view_.XMax))) +
                        3 * metrics.horizontalAdvance("0");
  // Allows at most one X tick per end-label width (three digits of air included) or per six digit
  // widths, whichever is wider.
  const int maxXTicks =
      std::max(2, static_cast<int>(width / std::max(xLabel, 6 * metrics.horizontalAdvance("0"))));
  layout.xTicks = PlotTicks(view_.XMin, view_.XMax, maxXTicks, &layout.xStep);
  // Negative sizes from a tiny widget become an empty area, which callers test for.
  layout.area = QRectF(left, top, std::max(0.0, width), std::max(0.0, height));
  return layout;
}

TPlotWidget::Layout TPlotWidget::WindowLayout() const {
  QFont f = font();
  // The font is pinned to its pixel size, as in Render, so the layout used for mouse and keys
  // matches the one drawn.
  f.setPixelSize(QFontInfo(font()).pixelSize());
  Layout layout = ComputeLayout(size(), QFontMetricsF(f));
  layout.font = f;
  return layout;
}

// Recomputed from the font and the size on every call.
QRectF TPlotWidget::PlotArea() const {
  return WindowLayout().area;
}

QPointF TPlotWidget::ToValue(QPointF pixel) const {
  const QRectF area = PlotArea();
  // An empty area maps every pixel to the origin instead of dividing by zero.
  if (area.isEmpty()) return {};
  return {view_.XMin + (pixel.x() - area.left()) / area.width() * (view_.XMax - view_.XMin),
          view_.YMin + (area.bottom() - pixel.y()) / area.height() * (view_.YMax - view_.YMin)};
}

// The inverse of ToValue, with Y growing upwards.
QPointF TPlotWidget::ToPixel(QPointF value) const {
  const QRectF area = PlotArea();
  return {area.left() + (value.x() - view_.XMin) / (view_.XMax - view_.XMin) * area.width(),
          area.bottom() - (value.y() - view_.YMin) / (view_.YMax - view_.YMin) * area.height()};
}

// Only marks the cache stale and schedules a repaint; the sampling itself happens at the next
// paint.
void TPlotWidget::Invalidate() {
  sampled_ = false;
  update();
}

void TPlotWidget::SampleCurves(const Layout& layout) {
  // Resampling is skipped while Invalidate has not been called and neither the area nor any bound
  // of the view has changed.
  if (sampled_ && sampledArea_ == layout.area && sampledView_.XMin == view_.XMin &&
      sampledView_.XMax == view_.XMax && sampledView_.YMin == view_.YMin &&
      sampledView_.YMax == view_.YMax)
    return;
  const int columns = static_cast<int>(layout.area.width());
  // Value units per pixel row, with the height taken as at least 1.
  const double yPixel = (view_.YMax - view_.YMin) / std::max(1.0, layout.area.height());
  for (auto& curve : curves_)
    curve->sampler.Sample(view_.XMin, view_.XMax, columns, yPixel, curve->columns);
  sampled_ = true;
  sampledArea_ = layout.area;
  sampledView_ = view_;
}

// Paints a whole picture of the given size with painter: background, area, grid, axes, labels and
// curves, then the legend or the crosshair. The painter's state is restored on every path out.
void TPlotWidget::Render(QPainter& painter, QSize size, bool legend) {
  painter.save();
  QFont f = font();
  f.setPixelSize(QFontInfo(font()).pixelSize());
  painter.setFont(f);
  const QFontMetricsF metrics(f);
  Layout layout = ComputeLayout(size, metrics);
  // A legend goes into the corner its curves leave emptiest; where every
  // corner holds some of them, below the plot, so that it hides none.
  QRectF legendBox;
  std::vector<bool> hasValues;
  // A legend needs curves and a usable area. Its place depends on the sampled columns, so sampling
  // comes first.
  if (legend && !curves_.empty() && layout.area.width() >= 2 && layout.area.height() >= 2) {
    SampleCurves(layout);
    hasValues = ValuesInView();
    QSizeF box = LegendSize(metrics, layout.area.width() - 16, hasValues);
    legendBox = PlaceLegend(layout, box);
    // No corner is free, so the legend moves below the plot if that still leaves 40 px of plot
    // height. Otherwise it sits at the top left, over the curves.
    if (legendBox.isNull()) {
      // Below, it may take the picture's width.
      box = LegendSize(metrics, size.width() - 16, hasValues);
      const double room = box.height() + 8;
      if (layout.area.height() - room >= 40) {
        layout = ComputeLayout(size, metrics, room);
        // The box is aligned with the plot area's left edge, pulled left when it would run off the
        // picture, but never closer than 8 px to the edge.
        const double left =
            std::max(8.0, std::min(layout.area.left(), size.width() - 8 - box.width()));
        legendBox = QRectF(QPointF(left, size.height() - room), box);
      } else {
        legendBox = QRectF(layout.area.topLeft() + QPointF(8, 8), box);  // no room: as before
      }
      // The shrunken area needs new columns and new flags for the legend's notes.
      SampleCurves(layout);
      hasValues = ValuesInView();
    }
    // The area and the legend box are recorded only for renders that draw a legend.
    lastPicture_ = {layout.area, legendBox};
  }
  const QRectF area = layout.area;
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), palette().color(QPalette::Window));
  painter.fillRect(area, base);
  // An area too small to draw in gets only its background.
  if (area.width() < 2 || area.height() < 2) {
    painter.restore();
    return;
  }

  const double sx = area.width() / (view_.XMax - view_.XMin);
  const double sy = area.height() / (view_.YMax - view_.YMin);
  auto px = [&](double x) { return area.left() + (x - view_.XMin) * sx; };
  auto py = [&](double y) { return area.bottom() - (y - view_.YMin) * sy; };

  // Grid and tick labels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The grid uses cosmetic pens without antialiasing. Grid lines sit 12 %, axes 55 % and the frame
  // 40 % of the way from the base colour to the text colour.
  painter.setPen(QPen(Blend(base, text, 0.12), 0));
  for (double x : layout.xTicks)
    painter.drawLine(QPointF(px(x), area.top()), QPointF(px(x), area.bottom()));
  for (double y : layout.yTicks)
    painter.drawLine(QPointF(area.left(), py(y)), QPointF(area.right(), py(y)));
  painter.setPen(QPen(Blend(base, text, 0.55), 0));
  // An axis is drawn only where 0 lies inside the view.
  if (view_.YMin <= 0 && 0 <= view_.YMax)
    painter.drawLine(QPointF(area.left(), py(0)), QPointF(area.right(), py(0)));
  if (view_.XMin <= 0 && 0 <= view_.XMax)
    painter.drawLine(QPointF(px(0), area.top()), QPointF(px(0), area.bottom()));
  painter.setPen(QPen(Blend(base, text, 0.4), 0));
  painter.drawRect(area);

  painter.setPen(palette().color(QPalette::WindowText));
  const double tickLength = 4;
  for (double x : layout.xTicks) {
    const QString label = Format(x);
    const double w = metrics.horizontalAdvance(label);
    painter.drawLine(QPointF(px(x), area.bottom()), QPointF(px(x), area.bottom() + tickLength));
    // X labels are centred on their tick but kept inside the picture.
    const double left = std::clamp(px(x) - w / 2, 0.0, size.width() - w);
    painter.drawText(QPointF(left, area.bottom() + tickLength + metrics.ascent() + 2), label);
  }
  for (double y : layout.yTicks) {
    const QString label = Format(y);
    const double w = metrics.horizontalAdvance(label);
    painter.drawLine(QPointF(area.left() - tickLength, py(y)), QPointF(area.left(), py(y)));
    // Y labels end 4 px left of their tick mark and are centred on it vertically.
    painter.drawText(QPointF(area.left() - tickLength - 4 - w,
                             py(y) + (metrics.ascent() - metrics.descent()) / 2),
                     label);
  }

  SampleCurves(layout);
  DrawCurves(painter, layout);
  if (legend) {
    if (!legendBox.isNull()) DrawLegend(painter, legendBox, hasValues);
  } else {
    DrawCrosshair(painter, layout);
  }
  painter.restore();
}

std::vector<bool> TPlotWidget::ValuesInView() const {
  std::vector<bool> flags;
  for (const auto& curve : curves_)
    flags.push_back(HasValueIn(curve->columns, view_.YMin, view_.YMax));
  return flags;
}

// Samples for the window's own layout first, so the answer matches what the window shows. Returns
// false for a bad index or an area that is too small.
bool TPlotWidget::CurveHasValues(int index) {
  if (index < 0 || index >= CurveCount()) return false;
  const Layout layout = WindowLayout();
  if (layout.area.width() < 2 || layout.area.height() < 2) return false;
  SampleCurves(layout);
  return HasValueIn(curves_[index]->columns, view_.YMin, view_.YMax);
}

// After the window's own drawing: tells when a curve's "no values" note in
// the legend has to come or go.
void TPlotWidget::CheckLegend() {
  std::vector<bool> flags = ValuesInView();
  // LegendChanged is emitted only when some flag has changed, not on every paint.
  if (flags == shownValues_) return;
  shownValues_ = std::move(flags);
  emit LegendChanged();
}

// Draws each curve in its palette colour, 2 px wide, as pieces of points built from its column
// runs.
void TPlotWidget::DrawCurves(QPainter& painter, const Layout& layout) {
  const QRectF area = layout.area;
  // Only Y needs clamping, since X runs one pixel per column across the area.
  const double sy = area.height() / (view_.YMax - view_.YMin);
  auto py = [&](double y) {
    return std::clamp(area.bottom() - (y - view_.YMin) * sy, area.top() - kClampPixels,
                      area.bottom() + kClampPixels);
  };
  painter.save();
  // Clipping to the area keeps clamped and wide strokes off the labels.
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing, true);
  std::vector<QPolygonF> pieces;
  for (const auto& curve : curves_) {
    QPen pen(Palette(curve->slot), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    pieces.clear();
    bool joined = false;  // the previous column's last run goes on into this one
    for (size_t i = 0; i < curve->columns.size(); ++i) {
      const TPlotColumn& col = curve->columns[i];
      // A column's first sample sits on its left edge, the others spread
      // over it: first on the edge, extremes in the middle, last near the
      // right edge, so steep parts are slanted strokes, not stairs.
      const double x = area.left() + static_cast<double>(i);
      for (int r = 0; r < col.Runs; ++r) {
        const TPlotRun& run = col.Run[r];
        // A run starts a new piece unless it is the first run of a column that the previous column
        // joins into.
        if (!(r == 0 && joined && !pieces.empty())) pieces.emplace_back();
        QPolygonF& piece = pieces.back();
        piece << QPointF(x, py(run.First));
        // Extremes inside a run become extra points at mid-column. For example, a run from 1 to 3
        // that dips to 0 gives the points 1, then 0, then 3.
        const bool dips = run.Min < std::min(run.First, run.Last);
        const bool peaks = run.Max > std::max(run.First, run.Last);
        // The nearer extreme first, so the stroke does not fold back.
        const bool minFirst = std::fabs(run.First - run.Min) <= std::fabs(run.First - run.Max);
        if (dips && minFirst) piece << QPointF(x + 0.5, py(run.Min));
        if (peaks) piece << QPointF(x + 0.5, py(run.Max));
        if (dips && !minFirst) piece << QPointF(x + 0.5, py(run.Min));
        // A flat run with no extremes adds a single point; if that is all a piece holds, it is
        // drawn as a dot.
        if (run.Last != run.First || dips || peaks) piece << QPointF(x + 0.9375, py(run.Last));
      }
      // Only a column that has runs can join into the next one.
      joined = col.Runs > 0 && col.JoinsNext;
    }
    for (QPolygonF& piece : pieces) {
      Simplify(piece);
      // A lone point is drawn as a dot.
      if (piece.size() == 1) {
        painter.drawPoint(piece.front());
        continue;
      }
      // In short stretches: the rasteriser fills a stroke over its whole
      // bounding box, and one stroke across the plot costs milliseconds.
      for (qsizetype start = 0; start + 1 < piece.size(); start += kStretch - 1)
        painter.drawPolyline(piece.constData() + start,
                             static_cast<int>(std::min(kStretch, piece.size() - start)));
    }
  }
  painter.restore();
}

QStringList TPlotWidget::ReadoutLines(double x, std::vector<std::optional<double>>* values) {
  const TPlotTexts texts = Texts();
  // The first line is the X readout, then one line per curve numbered from 1, with a dash where
  // the curve has no value. values receives the Y values in curve order.
  QStringList lines{texts.ReadoutX.arg(Format(x))};
  for (size_t i = 0; i < curves_.size(); ++i) {
    const std::optional<double> y = curves_[i]->sampler.ValueAt(x);
    if (values) values->push_back(y);
    lines << texts.ReadoutY.arg(i + 1).arg(y ? Format(*y) : QStringLiteral("–"));
  }
  return lines;
}

QString TPlotWidget::Readout() {
  // Only the keyboard crosshair gives a readout; the mouse crosshair is drawn but not read out.
  return keyX_ ? ReadoutLines(*keyX_, nullptr).join(QStringLiteral(", ")) : QString();
}

QString TPlotWidget::AccessibleDescription() const {
  const TPlotTexts texts = Texts();
  QStringList curves;
  for (size_t i = 0; i < curves_.size(); ++i)
    curves << texts.ReadoutY.arg(i + 1).arg(curves_[i]->text);
  // Each curve is listed through the ReadoutY pattern with its text, or NoCurves is used when
  // there are none, followed by the four bounds of the view.
  return texts.Description.arg(curves.isEmpty() ? texts.NoCurves : curves.join(", "),
                               Format(view_.XMin), Format(view_.XMax), Format(view_.YMin),
                               Format(view_.YMax));
}

void TPlotWidget::DrawCrosshair(QPainter& painter, const Layout& layout) {
  const QRectF area = layout.area;
  // No crosshair is drawn while dragging.
  if (dragStart_) return;
  QPointF c;
  double x = 0;
  // The mouse crosshair wins over the keyboard one. The keyboard crosshair shows only while the
  // widget has focus and its X lies inside the view.
  if (cursor_ && area.contains(*cursor_)) {
    c = *cursor_;
    // X to the pixel's precision, so the label does not show noise digits.
    const double unitsPerPixel = (view_.XMax - view_.XMin) / area.width();
    // Rounds X to the power of ten just below one pixel's width. For example, 10 units over 500 px
    // is 0.02 per pixel, so X is rounded to hundredths.
    const double quantum = std::pow(10.0, std::floor(std::log10(unitsPerPixel)));
    x = view_.XMin + (c.x() - area.left()) * unitsPerPixel;
    x = std::round(x / quantum) * quantum;
  } else if (keyX_ && hasFocus() && *keyX_ >= view_.XMin && *keyX_ <= view_.XMax) {
    x = *keyX_;
    // The keyboard crosshair's readout box is anchored a quarter of the way down the area.
    c = QPointF(ToPixel({x, 0}).x(), area.top() + area.height() / 4);
  } else {
    return;
  }

  painter.save();
  const QColor text = palette().color(QPalette::Text);
  QColor line = text;
  line.setAlphaF(0.45f);
  // The lines are dashed, at 45 % opacity of the text colour. The vertical line is always drawn;
  // the horizontal one only when there is a mouse position.
  painter.setPen(QPen(line, 0, Qt::DashLine));
  painter.drawLine(QPointF(c.x(), area.top()), QPointF(c.x(), area.bottom()));
  if (cursor_) painter.drawLine(QPointF(area.left(), c.y()), QPointF(area.right(), c.y()));

  std::vector<std::optional<double>> values;
  const QStringList lines = ReadoutLines(x, &values);
  // colors matches lines: the text colour for the X line, then each curve's colour.
  std::vector<QColor> colors{text};
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (size_t i = 0; i < curves_.size(); ++i) {
    const std::optional<double> y = values[i];
    const QColor color = Palette(curves_[i]->slot);
    colors.push_back(color);
    // A curve gets a marker only where its value lies inside the Y range.
    if (y && *y >= view_.YMin && *y <= view_.YMax) {
      painter.setPen(QPen(color, 2));
      painter.setBrush(palette().color(QPalette::Base));
      painter.drawEllipse(ToPixel({x, *y}), 3.5, 3.5);
    }
  }
  const QFontMetricsF metrics(painter.font());
  double w = 0;
  for (const QString& s : lines) w = std::max(w, metrics.horizontalAdvance(s));
  const double h = metrics.height() * static_cast<double>(lines.size());
  // The box starts 14 px right of and below the crosshair, and flips to the other side wherever it
  // would leave the area.
  QRectF box(c + QPointF(14, 14), QSizeF(w + 12, h + 8));
  if (box.right() > area.right()) box.moveRight(c.x() - 14);
  if (box.bottom() > area.bottom()) box.moveBottom(c.y() - 14);
  // In a narrow plot neither side of the line may have room: then over it.
  if (box.left() < area.left()) box.moveLeft(std::min(area.left() + 2, area.right() - box.width()));
  if (box.top() < area.top()) box.moveTop(area.top() + 2);
  QColor back = palette().color(QPalette::Base);
  // The box background is nearly opaque, so the grid shows faintly through it.
  back.setAlphaF(0.9f);
  painter.setPen(QPen(line, 0));
  painter.setBrush(back);
  painter.drawRect(box);
  for (int i = 0; i < lines.size(); ++i) {
    painter.setPen(colors[static_cast<size_t>(i)]);
    painter.drawText(
        QPointF(box.left() + 6, box.top() + 4 + metrics.ascent() + i * metrics.height()), lines[i]);
  }
  painter.restore();
}

QSizeF TPlotWidget::LegendSize(const QFontMetricsF& metrics, double maxWidth,
                               const std::vector<bool>& hasValues) const {
  // The box has a 24 px swatch plus 24 px of margins beside the text. The text width is capped so
  // the box fits in maxWidth, and the height is one line per curve plus 10 px.
  const double swatch = 24;
  const QString note = QStringLiteral(" (%1)").arg(Texts().NoValues);
  double w = 0;
  for (size_t i = 0; i < curves_.size(); ++i)
    w = std::max(w, metrics.horizontalAdvance(curves_[i]->text +
                                              (i < hasValues.size() && !hasValues[i] ? note : "")));
  w = std::max(0.0, std::min(w, maxWidth - swatch - 24));
  return {swatch + w + 24, metrics.height() * static_cast<double>(curves_.size()) + 10};
}

// The corner of the curve area where a box of this size covers the fewest
// points of the curves; a null rectangle when each covers some.
QRectF TPlotWidget::PlaceLegend(const Layout& layout, QSizeF box) const {
  const QRectF area = layout.area;
  const double inset = 8;
  // Returns a null rectangle when the box with its 8 px inset does not fit in the area at all.
  if (box.width() + 2 * inset > area.width() || box.height() + 2 * inset > area.height()) return {};
  const double sy = area.height() / (view_.YMax - view_.YMin);
  // Corners are tried in the order top left, top right, bottom left, bottom right. Only a strictly
  // smaller count replaces the best, so ties go to the earlier corner.
  const QPointF corners[] = {
      area.topLeft() + QPointF(inset, inset),
      QPointF(area.right() - inset - box.width(), area.top() + inset),
      QPointF(area.left() + inset, area.bottom() - inset - box.height()),
      area.bottomRight() - QPointF(inset + box.width(), inset + box.height())};
  QRectF best;
  long fewest = -1;
  for (const QPointF& corner : corners) {
    const QRectF r(corner, box);
    long covered = 0;
    for (const auto& curve : curves_) {
      const auto first = static_cast<size_t>(std::max(0.0, std::floor(r.left() - area.left())));
      const auto last = static_cast<size_t>(std::max(0.0, std::ceil(r.right() - area.left())));
      // Counts the runs, in the columns under the box, whose vertical extent (stroke width
      // included) reaches the box.
      for (size_t i = first; i <= last && i < curve->columns.size(); ++i) {
        const TPlotColumn& col = curve->columns[i];
        for (int k = 0; k < col.Runs; ++k) {
          const double top = area.bottom() - (col.Run[k].Max - view_.YMin) * sy;
          const double bottom = area.bottom() - (col.Run[k].Min - view_.YMin) * sy;
          // The stroke is two pixels wide.
          if (bottom + 2 >= r.top() && top - 2 <= r.bottom()) ++covered;
        }
      }
    }
    if (fewest < 0 || covered < fewest) {
      fewest = covered;
      best = r;
    }
  }
  // A corner that covers any point of a curve is not used.
  return fewest == 0 ? best : QRectF();
}

// hasValues should be the flags the box size was computed with, so that the notes fit.
void TPlotWidget::DrawLegend(QPainter& painter, QRectF box, const std::vector<bool>& hasValues) {
  const QFontMetricsF metrics(painter.font());
  const double swatch = 24;
  const double w = box.width() - swatch - 24;
  const QString note = QStringLiteral(" (%1)").arg(Texts().NoValues);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QColor back = palette().color(QPalette::Base);
  back.setAlphaF(0.9f);
  QColor frame = palette().color(QPalette::Text);
  frame.setAlphaF(0.4f);
  painter.setPen(QPen(frame, 0));
  painter.setBrush(back);
  painter.drawRect(box);
  for (size_t i = 0; i < curves_.size(); ++i) {
    // Each row is centred in its line height, starting 5 px below the box top.
    const double y = box.top() + 5 + metrics.height() * (static_cast<double>(i) + 0.5);
    // Curves beyond the flags given count as shown.
    const bool shown = i >= hasValues.size() || hasValues[i];
    QPen pen(Palette(curves_[i]->slot), 2);
    // A curve with nothing to show gets a dashed swatch, and says so.
    if (!shown) pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(QPointF(box.left() + 8, y), QPointF(box.left() + 8 + swatch, y));
    painter.setPen(palette().color(QPalette::Text));
    // A long text is cut, the note never.
    const double room = shown ? w : std::max(0.0, w - metrics.horizontalAdvance(note));
    const QString label = metrics.elidedText(curves_[i]->text, Qt::ElideRight, room);
    painter.drawText(
        QPointF(box.left() + 16 + swatch, y + (metrics.ascent() - metrics.descent()) / 2),
        shown ? label : label + note);
  }
  painter.restore();
}

void TPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter, size(), false);
  // A 2 px highlight frame just inside the edge marks keyboard focus.
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  // Runs after painting, because the flags come from the columns this paint sampled.
  CheckLegend();
}

void TPlotWidget::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // 120 angle units make one notch, and a horizontal wheel counts when there is no vertical turn.
  // One notch up gives a factor of 0.8, zooming in; one notch down gives 1.25.
  const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
  if (notches == 0) return;
  const double factor = std::pow(kZoomPerNotch, notches);
  const QRectF area = PlotArea();
  // Zooms about the mouse when it is over the area, otherwise about the area's centre.
  const QPointF at = area.contains(event->position()) ? event->position() : area.center();
  // Ctrl zooms X only and Shift zooms Y only; with both held, neither axis changes.
  const bool xOnly = event->modifiers() & Qt::ControlModifier;
  const bool yOnly = event->modifiers() & Qt::ShiftModifier;
  ZoomAbout(ToValue(at), factor, !yOnly, !xOnly);
  event->accept();
}

// The value v keeps its place on screen: zooming -10 to 10 about x = 5 by 0.8 gives -7 to 9. When
// an axis's new range is refused, that axis alone keeps its old range.
void TPlotWidget::ZoomAbout(QPointF v, double factor, bool zoomX, bool zoomY) {
  View view = view_;
  if (zoomX) {
    view.XMin = v.x() - (v.x() - view_.XMin) * factor;
    view.XMax = v.x() + (view_.XMax - v.x()) * factor;
    if (!SpanAllowed(view.XMin, view.XMax)) view.XMin = view_.XMin, view.XMax = view_.XMax;
  }
  if (zoomY) {
    view.YMin = v.y() - (v.y() - view_.YMin) * factor;
    view.YMax = v.y() + (view_.YMax - v.y()) * factor;
    if (!SpanAllowed(view.YMin, view.YMax)) view.YMin = view_.YMin, view.YMax = view_.YMax;
  }
  viewMoved_ = true;
  SetView(view);
}

void TPlotWidget::keyPressEvent(QKeyEvent* event) {
  // Dropping the keypad modifier makes keypad keys count the same as the main ones.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const bool arrow =
      key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // + and 0 come with Shift on some layouts.
  const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (arrow && mods == Qt::ShiftModifier) {
    Pan(key == Qt::Key_Left    ? -1
        : key == Qt::Key_Right ? 1
                               : 0,
        key == Qt::Key_Down ? -1
        : key == Qt::Key_Up ? 1
                            : 0);
  } else if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
             (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
    MoveCrosshair(key == Qt::Key_Left ? -1 : 1, mods == Qt::ControlModifier);
  } else if (plain && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
    const QPointF centre((view_.XMin + view_.XMax) / 2, (view_.YMin + view_.YMax) / 2);
    const bool atCrosshair = keyX_ && *keyX_ >= view_.XMin && *keyX_ <= view_.XMax;
    // The zoom centres on the crosshair's X when it is visible, otherwise on the middle of the
    // view; Y always zooms about its middle.
    ZoomAbout({atCrosshair ? *keyX_ : centre.x(), centre.y()},
              key == Qt::Key_Plus ? kZoomPerNotch : 1 / kZoomPerNotch, true, true);
  } else if (plain && key == Qt::Key_0) {
    ResetView();
  } else {
    // Esc, Tab and the rest belong to the window.
    return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void TPlotWidget::Pan(double dx, double dy) {
  View view = view_;
  // Each press moves the view by a tenth of its range, for example 2 units for -10 to 10.
  const double sx = dx * kPanShare * (view_.XMax - view_.XMin);
  const double sy = dy * kPanShare * (view_.YMax - view_.YMin);
  view.XMin += sx;
  view.XMax += sx;
  view.YMin += sy;
  view.YMax += sy;
  viewMoved_ = true;
  SetView(view);
}

// direction is -1 or 1. With tickStep the crosshair moves a whole tick; otherwise a tenth of one.
void TPlotWidget::MoveCrosshair(int direction, bool tickStep) {
  const Layout layout = WindowLayout();
  // Without a positive tick step there is no grid to step on.
  if (!(layout.xStep > 0)) return;
  const double step = tickStep ? layout.xStep : layout.xStep / kStepsPerTick;
  double x;
  if (!keyX_ || *keyX_ < view_.XMin || *keyX_ > view_.XMax) {
    // The first step shows where the crosshair starts: at 0 where it can
    // be seen, else in the middle.
    x = view_.XMin <= 0 && 0 <= view_.XMax ? 0 : (view_.XMin + view_.XMax) / 2;
    // The starting point is snapped to the step grid.
    x = std::round(x / step) * step;
  } else {
    // To the next point of the steps' grid that way (with Ctrl, the next
    // tick mark), so the readout says 0,6, not 0,6000000000000001.
    const double k = *keyX_ / step;
    // The 1e-6 absorbs rounding. For example, 0.6 / 0.05 may come out as 11.9999…, which still
    // counts as 12, so the next step right is 13 × 0.05 = 0.65.
    x = (direction > 0 ? std::floor(k + 1e-6) + 1 : std::ceil(k - 1e-6) - 1) * step;
  }
  if (x == 0) x = 0;
  // The view follows a crosshair that leaves it.
  if (x > view_.XMax || x < view_.XMin) {
    // The view moves just far enough to show the crosshair one step inside it. For example, with
    // XMax 10, x at 10.05 and a step of 0.05, the range shifts by 0.1.
    const double shift = x > view_.XMax ? x - view_.XMax + step : x - view_.XMin - step;
    View view = view_;
    view.XMin += shift;
    view.XMax += shift;
    viewMoved_ = true;
    SetView(view);
  }
  keyX_ = x;
  update();
  // The accessible name is the readout, so announcing a name change makes readers speak the new
  // position.
  Announce(QAccessible::NameChanged);
}

// Sends an accessibility event of the given kind for this widget, for example DescriptionChanged
// after the curves or the view changed.
void TPlotWidget::Announce(int what) {
  QAccessibleEvent event(this, static_cast<QAccessible::Event>(what));
  QAccessible::updateAccessibility(&event);
}

// Focus changes repaint, because both the focus frame and the keyboard crosshair depend on focus.
void TPlotWidget::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TPlotWidget::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void TPlotWidget::mousePressEvent(QMouseEvent* event) {
  // Only the left button starts a drag; the grab cursor and the repaint hide the crosshair
  // meanwhile.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragStart_ = event->position();
  // The drag pans relative to the view at press time, so a long drag does not accumulate error.
  dragView_ = view_;
  setCursor(Qt::ClosedHandCursor);
  update();
}

void TPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  // The mouse position is kept even outside the area; DrawCrosshair tests it.
  cursor_ = event->position();
  if (dragStart_) {
    const QRectF area = PlotArea();
    if (area.isEmpty()) return;
    const QPointF d = event->position() - *dragStart_;
    const double ux = (dragView_.XMax - dragView_.XMin) / area.width();
    const double uy = (dragView_.YMax - dragView_.YMin) / area.height();
    View view = dragView_;
    // Moving the mouse right moves the range left and moving it down moves the range up, so the
    // curves follow the mouse.
    view.XMin -= d.x() * ux;
    view.XMax -= d.x() * ux;
    view.YMin += d.y() * uy;
    view.YMax += d.y() * uy;
    viewMoved_ = true;
    SetView(view);
  }
  update();
}

void TPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  // A release that is not the end of a left-button drag goes to the base class.
  if (event->button() != Qt::LeftButton || !dragStart_) return QWidget::mouseReleaseEvent(event);
  dragStart_.reset();
  setCursor(Qt::CrossCursor);
  update();
}

void TPlotWidget::leaveEvent(QEvent* event) {
  // The mouse crosshair disappears when the pointer leaves the widget.
  cursor_.reset();
  update();
  QWidget::leaveEvent(event);
}

void TPlotWidget::changeEvent(QEvent* event) {
  // Variables may have changed in the main window meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Invalidate();
  // A palette change needs a repaint, since every colour is taken from the palette.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

QImage TPlotWidget::ToImage() {
  // Exports are at least 320 × 240, and larger when the window is.
  const QSize size = this->size().expandedTo(QSize(320, 240));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  Render(painter, size, true);
  painter.end();
  Invalidate();  // the window's own size samples again
  return image;
}

QByteArray TPlotWidget::ToPng() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The image is encoded as PNG into memory through the buffer.
  ToImage().save(&buffer, "PNG");
  return bytes;
}

QByteArray TPlotWidget::ToSvg() {
  const QSize size = this->size().expandedTo(QSize(320, 240));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  // With a view box equal to the size, one drawing unit is one pixel of the window.
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setResolution(96);
  generator.setTitle(QStringLiteral("Zeichnen"));
  QStringList texts;
  for (const auto& curve : curves_) texts << curve->text;
  // The SVG's description lists the curve texts, separated by "; ".
  generator.setDescription(texts.join(QStringLiteral("; ")));
  QPainter painter(&generator);
  Render(painter, size, true);
  painter.end();
  // As in ToImage, the cache now holds the export's columns, so the window must resample for its
  // own size.
  Invalidate();
  return bytes;
}
