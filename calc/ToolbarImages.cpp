#include "ToolbarImages.h"

#include <algorithm>

#include "EmbeddedImages.h"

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
  const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
  const int count = source.width() / cell.width();
  const int rows = std::min(source.height(), cell.height());
  for (int a = 0; a < count; ++a) {
    // Each pixel drawn over the opaque background, exactly rounded, then the
    // pixels of the background colour transparent and all others opaque: one
    // pass, as the start pays for it (a painter and a mask per cell did the
    // same at several times the cost). Rows below a lower strip stay transparent.
    QImage image(cell, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < rows; ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y)) + a * cell.width();
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < cell.width(); ++x) {
        const int alpha = qAlpha(in[x]);
        const QRgb blended =
            qRgb(Blend(qRed(in[x]), alpha, qRed(key)), Blend(qGreen(in[x]), alpha, qGreen(key)),
                 Blend(qBlue(in[x]), alpha, qBlue(key)));
        out[x] = blended == key ? 0 : blended;
      }
    }
    images.append(QPixmap::fromImage(image));
  }
  return images;
}

QImage ToolbarStrip() {
  return kToolbarStrip22.Image();
}

QList<QIcon> ToolbarIcons(const QColor& background) {
  InitToolbarResources();

  // Compiled in: the resources' PNGs took longer to decode than all the rest.
  const QList<QPixmap> normal =
      BuildToolbarImages(kToolbarStrip22.Image(), background, QSize(22, 22));
  const QList<QPixmap> doubled =
      BuildToolbarImages(kToolbarStrip44.Image(), background, QSize(44, 44));
  QList<QIcon> icons;
  for (qsizetype i = 0; i < normal.size(); ++i)
    icons.append(i < doubled.size() ? CombinedIcon(normal[i], doubled[i]) : QIcon(normal[i]));
  return icons;
}
