#include "ToolbarImages.h"

#include <QBitmap>
#include <QPainter>
#include <QRect>

// The resources live in a static library: without this call the linker may drop them.
static void InitToolbarResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(kvcalc);
    return true;
  }();
  Q_UNUSED(done);
}

namespace {

int Blend(int source, int alpha, int background) {
  return (source * alpha + background * (255 - alpha) + 127) / 255;
}

// Draws src over the opaque dst, exactly rounded: a pixel of the background colour
// stays that colour whatever its alpha (the raster engine may be one off).
void DrawOver(QImage& dst, const QImage& src) {
  const QImage source = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const int a = qAlpha(in[x]);
      out[x] = qRgb(Blend(qRed(in[x]), a, qRed(out[x])), Blend(qGreen(in[x]), a, qGreen(out[x])),
                    Blend(qBlue(in[x]), a, qBlue(out[x])));
    }
  }
}

QIcon CombinedIcon(const QPixmap& normal, QPixmap doubled) {
  QIcon icon(normal);
  doubled.setDevicePixelRatio(2);
  icon.addPixmap(doubled);
  return icon;
}

}  // namespace

QList<QPixmap> BuildToolbarImages(const QImage& strip, const QColor& background,
                                  const QSize& cell) {
  QList<QPixmap> images;
  if (strip.isNull() || cell.isEmpty()) return images;

  // The colour is resolved to plain red, green and blue; its alpha plays no part.
  const QRgb key = qRgb(background.red(), background.green(), background.blue());
  QImage work(strip.size(), QImage::Format_RGB32);
  work.fill(key);
  DrawOver(work, strip);

  const int count = work.width() / cell.width();
  for (int a = 0; a < count; ++a) {
    // Starts as background, so a strip lower than the cell leaves the rest transparent.
    QImage image(cell, QImage::Format_RGB32);
    image.fill(key);
    QPainter(&image).drawImage(QPoint(0, 0), work, QRect(QPoint(a * cell.width(), 0), cell));

    QPixmap pixmap = QPixmap::fromImage(image);
    // MaskInColor: the pixels of the key colour are the masked, transparent ones.
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(key, Qt::MaskInColor)));
    images.append(pixmap);
  }
  return images;
}

QList<QIcon> ToolbarIcons(const QColor& background) {
  InitToolbarResources();

  const QList<QPixmap> normal =
      BuildToolbarImages(QImage(":/toolbar22.png"), background, QSize(22, 22));
  const QList<QPixmap> doubled =
      BuildToolbarImages(QImage(":/toolbar44.png"), background, QSize(44, 44));
  QList<QIcon> icons;
  for (qsizetype i = 0; i < normal.size(); ++i)
    icons.append(i < doubled.size() ? CombinedIcon(normal[i], doubled[i]) : QIcon(normal[i]));
  return icons;
}
