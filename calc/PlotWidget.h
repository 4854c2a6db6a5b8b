// The plot: up to five curves of X drawn with QPainter over a grid with
// numbered ticks. The wheel zooms about the cursor (Ctrl: X only, Shift: Y
// only), a drag pans, and a crosshair shows X and each curve's value.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "PlotSampler.h"

class QPainter;

class TPlotWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxCurves = 5;
  static constexpr double kDefaultXMin = -10, kDefaultXMax = 10;

  struct View {
    double XMin = kDefaultXMin, XMax = kDefaultXMax, YMin = -10, YMax = 10;
  };

  // source: the calculator's parser, whose variables the curves read.
  TPlotWidget(const TParser& source, char decimalSeparator, QWidget* parent = nullptr);
  ~TPlotWidget() override;

  // Adds a curve in the next free colour; the error, and nothing added, when
  // the text does not compile. The caller keeps to kMaxCurves.
  std::optional<TPlotError> AddCurve(const QString& text);
  // Compiles text into curve index in place (its colour stays).
  std::optional<TPlotError> ReplaceCurve(int index, const QString& text);
  void RemoveCurve(int index);
  int CurveCount() const { return static_cast<int>(curves_.size()); }
  QString CurveText(int index) const;
  QColor CurveColor(int index) const;
  // The regional decimal separator of the tick and crosshair labels.
  void SetDecimalSeparator(char separator);
  // The five curve colours: strong enough on a light and on a dark background.
  static QColor Palette(int slot);

  View CurrentView() const { return view_; }
  void SetView(const View& view);
  // X back to -10 ... 10 and Y fitted to the curves.
  void ResetView();
  // Y fitted to the curves over the current X range.
  void FitValues();
  // Whether the user zoomed or panned since the last reset.
  bool ViewMoved() const { return viewMoved_; }

  // Where the curves are drawn, in widget pixels.
  QRectF PlotArea() const;
  QPointF ToValue(QPointF pixel) const;
  QPointF ToPixel(QPointF value) const;

  // Draws the plot into a target of the given size: background, grid, ticks,
  // curves, and with legend, a box naming each curve (for exports). Samples
  // again where the view, the size or the variables may have changed.
  void Render(QPainter& painter, QSize size, bool legend);
  // Drops the sampled columns, so that the next drawing evaluates again
  // (after variables changed elsewhere).
  void Invalidate();

  // The plot as the window shows it, with a legend.
  QImage ToImage();
  QByteArray ToPng();
  QByteArray ToSvg();

 signals:
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Curve;
  struct Layout;
  Layout ComputeLayout(QSize size, const QFontMetricsF& metrics) const;
  void SampleCurves(const Layout& layout);
  void DrawCurves(QPainter& painter, const Layout& layout);
  void DrawCrosshair(QPainter& painter, const Layout& layout);
  void DrawLegend(QPainter& painter, const Layout& layout);
  int FreeSlot() const;
  QString Format(double value) const;

  const TParser& source_;
  char decimalSeparator_;
  std::vector<std::unique_ptr<Curve>> curves_;
  View view_;
  bool viewMoved_ = false;
  // The view and area the columns were sampled for.
  bool sampled_ = false;
  View sampledView_;
  QRectF sampledArea_;
  // Dragging: where it started, in pixels, and the view then.
  std::optional<QPointF> dragStart_;
  View dragView_;
  std::optional<QPointF> cursor_;
};
