#include "PlotWidget.h"

#include <QBuffer>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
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
  constexpr double kTolerance = 0.2;
  line.erase(std::unique(line.begin(), line.end()), line.end());
  if (line.size() < 3) return;
  QPolygonF out;
  out.reserve(line.size());
  QPointF anchor = line[0];
  out << anchor;
  double ref = 0, lo = 0, hi = 0;
  bool open = false;  // a point after the anchor fixed the reference direction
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
    if (theta < lo || theta > hi || std::fabs(theta) > std::numbers::pi / 2) {
      anchor = line[k - 1];
      out << anchor;
      start(p);
      continue;
    }
    const double w = d > kTolerance ? std::asin(kTolerance / d) : std::numbers::pi / 2;
    lo = std::max(lo, theta - w);
    hi = std::min(hi, theta + w);
  }
  out << line.back();
  line = out;
}

bool SpanAllowed(double lo, double hi) {
  const double span = hi - lo;
  const double magnitude = std::max({1.0, std::fabs(lo), std::fabs(hi)});
  return std::isfinite(span) && span > kMinSpan * magnitude && span < kMaxSpan;
}

QColor Blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

}  // namespace

struct TPlotWidget::Curve {
  Curve(const TParser& source, int slot) : sampler(source), slot(slot) {}
  TPlotSampler sampler;
  QString text;
  int slot;
  std::vector<TPlotColumn> columns;
};

struct TPlotWidget::Layout {
  QRectF area;
  std::vector<double> xTicks, yTicks;
  double xStep = 0, yStep = 0;
  QFont font;
};

TPlotWidget::TPlotWidget(const TParser& source, char decimalSeparator, QWidget* parent)
    : QWidget(parent), source_(source), decimalSeparator_(decimalSeparator) {
  setMouseTracking(true);
  setMinimumSize(240, 160);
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
  return colors[((slot % kMaxCurves) + kMaxCurves) % kMaxCurves];
}

int TPlotWidget::FreeSlot() const {
  for (int slot = 0; slot < kMaxCurves; ++slot) {
    bool used = false;
    for (const auto& c : curves_) used = used || c->slot == slot;
    if (!used) return slot;
  }
  return static_cast<int>(curves_.size());
}

std::optional<TPlotError> TPlotWidget::AddCurve(const QString& text) {
  auto curve = std::make_unique<Curve>(source_, FreeSlot());
  if (auto error = curve->sampler.Compile(text.toStdString())) return error;
  curve->text = text.trimmed();
  curves_.push_back(std::move(curve));
  Invalidate();
  return std::nullopt;
}

std::optional<TPlotError> TPlotWidget::ReplaceCurve(int index, const QString& text) {
  if (index < 0 || index >= CurveCount()) return AddCurve(text);
  auto curve = std::make_unique<Curve>(source_, curves_[index]->slot);
  if (auto error = curve->sampler.Compile(text.toStdString())) return error;
  curve->text = text.trimmed();
  curves_[index] = std::move(curve);
  Invalidate();
  return std::nullopt;
}

void TPlotWidget::RemoveCurve(int index) {
  if (index < 0 || index >= CurveCount()) return;
  curves_.erase(curves_.begin() + index);
  Invalidate();
}

QString TPlotWidget::CurveText(int index) const {
  return index >= 0 && index < CurveCount() ? curves_[index]->text : QString();
}

QColor TPlotWidget::CurveColor(int index) const {
  return index >= 0 && index < CurveCount() ? Palette(curves_[index]->slot) : QColor();
}

void TPlotWidget::SetView(const View& view) {
  if (!SpanAllowed(view.XMin, view.XMax) || !SpanAllowed(view.YMin, view.YMax)) return;
  view_ = view;
  Invalidate();
  emit ViewChanged();
}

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
    const double mid = view.YMin / 2 + view.YMax / 2;
    view.YMin = mid - 1;
    view.YMax = mid + 1;
  }
  SetView(view);
}

void TPlotWidget::SetDecimalSeparator(char separator) {
  decimalSeparator_ = separator;
  update();
}

QString TPlotWidget::Format(double value) const {
  return QString::fromStdString(FormatNumber(value, decimalSeparator_));
}

TPlotWidget::Layout TPlotWidget::ComputeLayout(QSize size, const QFontMetricsF& metrics) const {
  Layout layout;
  const double top = 10, right = 16, bottom = std::ceil(metrics.height()) + 10;
  const double height = std::floor(size.height() - top - bottom);
  const int maxYTicks = std::max(2, static_cast<int>(height / (metrics.height() * 2.5)));
  layout.yTicks = PlotTicks(view_.YMin, view_.YMax, maxYTicks, &layout.yStep);
  double labelWidth = metrics.horizontalAdvance("0");
  for (double tick : layout.yTicks)
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Format(tick)));
  // Room for a few digits at least, in steps of two: panning and zooming
  // change the labels, and the area should not shift with each of them.
  const double digits2 = 2 * metrics.horizontalAdvance("0");
  labelWidth = std::max(labelWidth, metrics.horizontalAdvance("-000,0"));
  const double left = std::ceil(std::ceil(labelWidth / digits2) * digits2) + 12;
  const double width = std::floor(size.width() - left - right);
  // Room for the longest of the end labels, and some air.
  const double xLabel = std::max(metrics.horizontalAdvance(Format(view_.XMin)),
                                 metrics.horizontalAdvance(Format(view_.XMax))) +
                        3 * metrics.horizontalAdvance("0");
  const int maxXTicks =
      std::max(2, static_cast<int>(width / std::max(xLabel, 6 * metrics.horizontalAdvance("0"))));
  layout.xTicks = PlotTicks(view_.XMin, view_.XMax, maxXTicks, &layout.xStep);
  layout.area = QRectF(left, top, std::max(0.0, width), std::max(0.0, height));
  return layout;
}

QRectF TPlotWidget::PlotArea() const {
  QFont f = font();
  f.setPixelSize(QFontInfo(font()).pixelSize());
  return ComputeLayout(size(), QFontMetricsF(f)).area;
}

QPointF TPlotWidget::ToValue(QPointF pixel) const {
  const QRectF area = PlotArea();
  if (area.isEmpty()) return {};
  return {view_.XMin + (pixel.x() - area.left()) / area.width() * (view_.XMax - view_.XMin),
          view_.YMin + (area.bottom() - pixel.y()) / area.height() * (view_.YMax - view_.YMin)};
}

QPointF TPlotWidget::ToPixel(QPointF value) const {
  const QRectF area = PlotArea();
  return {area.left() + (value.x() - view_.XMin) / (view_.XMax - view_.XMin) * area.width(),
          area.bottom() - (value.y() - view_.YMin) / (view_.YMax - view_.YMin) * area.height()};
}

void TPlotWidget::Invalidate() {
  sampled_ = false;
  update();
}

void TPlotWidget::SampleCurves(const Layout& layout) {
  if (sampled_ && sampledArea_ == layout.area && sampledView_.XMin == view_.XMin &&
      sampledView_.XMax == view_.XMax && sampledView_.YMin == view_.YMin &&
      sampledView_.YMax == view_.YMax)
    return;
  const int columns = static_cast<int>(layout.area.width());
  const double yPixel = (view_.YMax - view_.YMin) / std::max(1.0, layout.area.height());
  for (auto& curve : curves_)
    curve->sampler.Sample(view_.XMin, view_.XMax, columns, yPixel, curve->columns);
  sampled_ = true;
  sampledArea_ = layout.area;
  sampledView_ = view_;
}

void TPlotWidget::Render(QPainter& painter, QSize size, bool legend) {
  painter.save();
  QFont f = font();
  f.setPixelSize(QFontInfo(font()).pixelSize());
  painter.setFont(f);
  const QFontMetricsF metrics(f);
  const Layout layout = ComputeLayout(size, metrics);
  const QRectF area = layout.area;
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), palette().color(QPalette::Window));
  painter.fillRect(area, base);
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
  painter.setPen(QPen(Blend(base, text, 0.12), 0));
  for (double x : layout.xTicks)
    painter.drawLine(QPointF(px(x), area.top()), QPointF(px(x), area.bottom()));
  for (double y : layout.yTicks)
    painter.drawLine(QPointF(area.left(), py(y)), QPointF(area.right(), py(y)));
  painter.setPen(QPen(Blend(base, text, 0.55), 0));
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
    const double left = std::clamp(px(x) - w / 2, 0.0, size.width() - w);
    painter.drawText(QPointF(left, area.bottom() + tickLength + metrics.ascent() + 2), label);
  }
  for (double y : layout.yTicks) {
    const QString label = Format(y);
    const double w = metrics.horizontalAdvance(label);
    painter.drawLine(QPointF(area.left() - tickLength, py(y)), QPointF(area.left(), py(y)));
    painter.drawText(QPointF(area.left() - tickLength - 4 - w,
                             py(y) + (metrics.ascent() - metrics.descent()) / 2),
                     label);
  }

  SampleCurves(layout);
  DrawCurves(painter, layout);
  if (legend)
    DrawLegend(painter, layout);
  else
    DrawCrosshair(painter, layout);
  painter.restore();
}

void TPlotWidget::DrawCurves(QPainter& painter, const Layout& layout) {
  const QRectF area = layout.area;
  const double sy = area.height() / (view_.YMax - view_.YMin);
  auto py = [&](double y) {
    return std::clamp(area.bottom() - (y - view_.YMin) * sy, area.top() - kClampPixels,
                      area.bottom() + kClampPixels);
  };
  painter.save();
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
        if (!(r == 0 && joined && !pieces.empty())) pieces.emplace_back();
        QPolygonF& piece = pieces.back();
        piece << QPointF(x, py(run.First));
        const bool dips = run.Min < std::min(run.First, run.Last);
        const bool peaks = run.Max > std::max(run.First, run.Last);
        // The nearer extreme first, so the stroke does not fold back.
        const bool minFirst = std::fabs(run.First - run.Min) <= std::fabs(run.First - run.Max);
        if (dips && minFirst) piece << QPointF(x + 0.5, py(run.Min));
        if (peaks) piece << QPointF(x + 0.5, py(run.Max));
        if (dips && !minFirst) piece << QPointF(x + 0.5, py(run.Min));
        if (run.Last != run.First || dips || peaks) piece << QPointF(x + 0.9375, py(run.Last));
      }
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

void TPlotWidget::DrawCrosshair(QPainter& painter, const Layout& layout) {
  const QRectF area = layout.area;
  if (!cursor_ || !area.contains(*cursor_) || dragStart_) return;
  const QPointF c = *cursor_;
  // X to the pixel's precision, so the label does not show noise digits.
  const double unitsPerPixel = (view_.XMax - view_.XMin) / area.width();
  const double quantum = std::pow(10.0, std::floor(std::log10(unitsPerPixel)));
  double x = view_.XMin + (c.x() - area.left()) * unitsPerPixel;
  x = std::round(x / quantum) * quantum;
  if (x == 0) x = 0;  // no "-0"

  painter.save();
  const QColor text = palette().color(QPalette::Text);
  QColor line = text;
  line.setAlphaF(0.45f);
  painter.setPen(QPen(line, 0, Qt::DashLine));
  painter.drawLine(QPointF(c.x(), area.top()), QPointF(c.x(), area.bottom()));
  painter.drawLine(QPointF(area.left(), c.y()), QPointF(area.right(), c.y()));

  QStringList lines{QStringLiteral("X = ") + Format(x)};
  std::vector<QColor> colors{text};
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (size_t i = 0; i < curves_.size(); ++i) {
    const std::optional<double> y = curves_[i]->sampler.ValueAt(x);
    const QColor color = Palette(curves_[i]->slot);
    lines << QStringLiteral("Y%1 = %2").arg(i + 1).arg(y ? Format(*y) : QStringLiteral("–"));
    colors.push_back(color);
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
  QRectF box(c + QPointF(14, 14), QSizeF(w + 12, h + 8));
  if (box.right() > area.right()) box.moveRight(c.x() - 14);
  if (box.bottom() > area.bottom()) box.moveBottom(c.y() - 14);
  QColor back = palette().color(QPalette::Base);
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

void TPlotWidget::DrawLegend(QPainter& painter, const Layout& layout) {
  if (curves_.empty()) return;
  const QFontMetricsF metrics(painter.font());
  const double swatch = 24;
  double w = 0;
  for (const auto& curve : curves_) w = std::max(w, metrics.horizontalAdvance(curve->text));
  w = std::min(w, layout.area.width() - swatch - 40);
  const QRectF box(
      layout.area.topLeft() + QPointF(8, 8),
      QSizeF(swatch + w + 24, metrics.height() * static_cast<double>(curves_.size()) + 10));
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
    const double y = box.top() + 5 + metrics.height() * (static_cast<double>(i) + 0.5);
    painter.setPen(QPen(Palette(curves_[i]->slot), 2));
    painter.drawLine(QPointF(box.left() + 8, y), QPointF(box.left() + 8 + swatch, y));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(
        QPointF(box.left() + 16 + swatch, y + (metrics.ascent() - metrics.descent()) / 2),
        metrics.elidedText(curves_[i]->text, Qt::ElideRight, w));
  }
  painter.restore();
}

void TPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter, size(), false);
}

void TPlotWidget::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
  if (notches == 0) return;
  const double factor = std::pow(kZoomPerNotch, notches);
  const QRectF area = PlotArea();
  const QPointF at = area.contains(event->position()) ? event->position() : area.center();
  const QPointF v = ToValue(at);
  View view = view_;
  const bool xOnly = event->modifiers() & Qt::ControlModifier;
  const bool yOnly = event->modifiers() & Qt::ShiftModifier;
  if (!yOnly) {
    view.XMin = v.x() - (v.x() - view_.XMin) * factor;
    view.XMax = v.x() + (view_.XMax - v.x()) * factor;
    if (!SpanAllowed(view.XMin, view.XMax)) view.XMin = view_.XMin, view.XMax = view_.XMax;
  }
  if (!xOnly) {
    view.YMin = v.y() - (v.y() - view_.YMin) * factor;
    view.YMax = v.y() + (view_.YMax - v.y()) * factor;
    if (!SpanAllowed(view.YMin, view.YMax)) view.YMin = view_.YMin, view.YMax = view_.YMax;
  }
  viewMoved_ = true;
  SetView(view);
  event->accept();
}

void TPlotWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragStart_ = event->position();
  dragView_ = view_;
  setCursor(Qt::ClosedHandCursor);
  update();
}

void TPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  cursor_ = event->position();
  if (dragStart_) {
    const QRectF area = PlotArea();
    if (area.isEmpty()) return;
    const QPointF d = event->position() - *dragStart_;
    const double ux = (dragView_.XMax - dragView_.XMin) / area.width();
    const double uy = (dragView_.YMax - dragView_.YMin) / area.height();
    View view = dragView_;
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
  if (event->button() != Qt::LeftButton || !dragStart_) return QWidget::mouseReleaseEvent(event);
  dragStart_.reset();
  setCursor(Qt::CrossCursor);
  update();
}

void TPlotWidget::leaveEvent(QEvent* event) {
  cursor_.reset();
  update();
  QWidget::leaveEvent(event);
}

void TPlotWidget::changeEvent(QEvent* event) {
  // Variables may have changed in the main window meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Invalidate();
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

QImage TPlotWidget::ToImage() {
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
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setResolution(96);
  generator.setTitle(QStringLiteral("Zeichnen"));
  QStringList texts;
  for (const auto& curve : curves_) texts << curve->text;
  generator.setDescription(texts.join(QStringLiteral("; ")));
  QPainter painter(&generator);
  Render(painter, size, true);
  painter.end();
  Invalidate();
  return bytes;
}
