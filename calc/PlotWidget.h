// The plot: up to five curves of X drawn with QPainter over a grid with
// numbered ticks. The wheel zooms about the cursor (Ctrl: X only, Shift: Y
// only), a drag pans, and a crosshair shows X and each curve's value.
// By keyboard: Left/Right move a crosshair along X (Ctrl: a tick step),
// Shift+arrows pan, + and - zoom, 0 resets the view. A screen reader hears
// the crosshair's readout as the drawing's name whenever it moves.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PlotSampler.h"

class QPainter;

// The texts the drawing shows and says. A language package may change them
// at any time, so the window hands over a source that is asked at each use.
struct TPlotTexts {
  QString Name = "Zeichnung";
  // %1 the curves ("Y1 = SIN(X), Y2 = X^2" or NoCurves), %2 to %5 the
  // visible range.
  QString Description = "Kurven: %1; X von %2 bis %3, Y von %4 bis %5";
  QString NoCurves = "keine";
  QString ReadoutX = "X = %1";
  QString ReadoutY = "Y%1 = %2";  // %1 the curve's number, %2 its value or "–"
  QString NoValues = "keine Werte im Bereich";
};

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
  void SetTextSource(std::function<TPlotTexts()> source);
  TPlotTexts Texts() const;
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

  // The keyboard crosshair's X; nothing before the first Left or Right.
  std::optional<double> KeyboardX() const { return keyX_; }
  // "X = 1,5, Y1 = 0,997, Y2 = –" at the keyboard crosshair; empty without one.
  QString Readout();
  // The curves and the visible range, as a screen reader describes the drawing.
  QString AccessibleDescription() const;
  // Whether curve index has a value inside the visible range, as drawn.
  bool CurveHasValues(int index);

  // Where the last picture (ToImage, ToSvg) put its curve area and legend.
  struct PictureLayout {
    QRectF Area, Legend;
  };
  PictureLayout LastPicture() const { return lastPicture_; }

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
  // A curve came to have values in the visible range or lost them.
  void LegendChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Curve;
  struct Layout;
  Layout ComputeLayout(QSize size, const QFontMetricsF& metrics, double belowRoom = 0) const;
  Layout WindowLayout() const;
  void SampleCurves(const Layout& layout);
  void DrawCurves(QPainter& painter, const Layout& layout);
  void DrawCrosshair(QPainter& painter, const Layout& layout);
  QRectF PlaceLegend(const Layout& layout, QSizeF box) const;
  QSizeF LegendSize(const QFontMetricsF& metrics, double maxWidth,
                    const std::vector<bool>& hasValues) const;
  void DrawLegend(QPainter& painter, QRectF box, const std::vector<bool>& hasValues);
  std::vector<bool> ValuesInView() const;
  void CheckLegend();
  void ZoomAbout(QPointF value, double factor, bool zoomX, bool zoomY);
  void MoveCrosshair(int direction, bool tickStep);
  void Pan(double dx, double dy);
  void Announce(int what);
  QStringList ReadoutLines(double x, std::vector<std::optional<double>>* values);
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
  std::optional<double> keyX_;
  std::function<TPlotTexts()> texts_;
  // Per curve, whether the window's last sampling found values in view.
  std::vector<bool> shownValues_;
  PictureLayout lastPicture_;
};
