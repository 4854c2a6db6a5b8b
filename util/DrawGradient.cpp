#include "DrawGradient.h"

#include <QPainter>
#include <QPen>

namespace {

// extent / n rounded to the nearest integer, halves to the even neighbour.
int RoundedBandLength(int extent, int n) {
  int q = extent / n;
  int r = extent % n;
  if (r < 0) r += n, --q;  // floor division, so that r lies in [0, n)
  if (2 * r > n || (2 * r == n && q % 2 != 0)) ++q;
  return q;
}

struct Rgb {
  int r, g, b;
};

}  // namespace

void DrawGradient(QPainter& canvas, const QRect& rect, bool horizontal,
                  const std::vector<QColor>& colors) {
  const int n = static_cast<int>(colors.size()) - 1;
  if (n <= 0) throw EGradientColors();

  const int left = rect.left(), top = rect.top();
  const int right = left + rect.width(), bottom = top + rect.height();
  const int extent = horizontal ? right - left : bottom - top;

  std::vector<Rgb> rgb;
  rgb.reserve(colors.size());
  for (const QColor& c : colors) {
    const QColor plain = c.toRgb();
    rgb.push_back({plain.red(), plain.green(), plain.blue()});
  }

  const QPen savedPen = canvas.pen();
  const bool savedAntialiasing = canvas.testRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  // A flat cap leaves the end point unpainted, so a line covers exactly
  // top..bottom-1 (or left..right-1).
  QPen pen(QColor(0, 0, 0), 1, Qt::SolidLine, Qt::FlatCap);

  const int length = RoundedBandLength(extent, n);
  for (int i = 0; i < n; ++i) {
    const int last = i == n - 1 ? extent - i * length - 1 : length;
    if (last < 0) continue;
    const Rgb& from = rgb[size_t(i)];
    const Rgb& to = rgb[size_t(i) + 1];
    for (int r = 0; r <= last; ++r) {
      const int p = i * length + r;
      // A band of a single line has no way to go: it shows its start colour.
      const double t = last == 0 ? 0.0 : double(r) / last;
      auto channel = [t](int a, int b) { return static_cast<int>(a + (b - a) * t); };
      pen.setColor(QColor(channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)));
      canvas.setPen(pen);
      if (horizontal)
        canvas.drawLine(left + p, top, left + p, bottom);
      else
        canvas.drawLine(left, top + p, right, top + p);
    }
  }

  canvas.setRenderHint(QPainter::Antialiasing, savedAntialiasing);
  canvas.setPen(savedPen);
}
