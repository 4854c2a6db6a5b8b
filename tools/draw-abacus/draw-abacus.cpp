// Draws resources/abacus.png, the About window's icon: a counting frame of
// 50 x 50 pixels in the 16 colours of the classic palette, set pixel by pixel,
// on magenta, which the window treats as transparent.
// Not part of the normal build; run it after changing the picture:
//   cmake -S tools/draw-abacus -B /tmp/draw-abacus -G Ninja
//   cmake --build /tmp/draw-abacus
//   /tmp/draw-abacus/draw-abacus resources [preview.png]
//   /tmp/draw-abacus/draw-abacus --icons resources/icons
// The optional preview shows the icon eight times enlarged. --icons writes
// the desktop icon of the hicolor theme: hicolor/<n>x<n>/apps/<name>.png for
// the usual sizes from 16 to 256 pixels, and hicolor/scalable/apps/<name>.svg,
// the same pixels as squares.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

namespace {

// The classic 16-colour palette; the index is the pixel value.
enum Colour {
  Black,
  Maroon,
  Green,
  Olive,
  Navy,
  Purple,
  Teal,
  Silver,
  Gray,
  Red,
  Lime,
  Yellow,
  Blue,
  Magenta,
  Aqua,
  White
};
const QRgb kPalette[16] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

constexpr int kSize = 50;

class Canvas {
 public:
  Canvas() : image_(kSize, kSize, QImage::Format_Indexed8) {
    image_.setColorCount(16);
    for (int i = 0; i < 16; ++i) image_.setColor(i, kPalette[i]);
    image_.fill(Magenta);
  }
  void Dot(int x, int y, Colour c) { image_.setPixel(x, y, uint(c)); }
  // Corners inclusive.
  void Box(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Dot(x, y, c);
  }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// A bead seen from the front: 4 wide, 5 high, centred on the wire at y, with
// a light spot at the upper left and its shade at the right and bottom, so
// that neighbouring beads stay apart.
void Bead(Canvas& c, int x, int y, Colour body, Colour shade) {
  c.Box(x + 1, y - 2, x + 2, y - 2, body);
  c.Box(x, y - 1, x + 3, y + 1, body);
  c.Box(x + 3, y - 1, x + 3, y + 1, shade);
  c.Box(x + 1, y + 2, x + 2, y + 2, shade);
  c.Dot(x + 1, y - 1, White);
}

QImage DrawAbacus() {
  Canvas c;

  // The wooden frame: black outline, maroon body, olive edge where the light falls.
  c.Box(3, 5, 46, 42, Black);
  c.Box(4, 6, 45, 41, Maroon);
  c.Box(4, 6, 45, 6, Olive);
  c.Box(4, 6, 4, 41, Olive);
  c.Box(8, 9, 41, 38, Magenta);  // the opening
  c.Box(8, 9, 41, 9, Black);     // shadow of the top bar
  c.Box(8, 9, 8, 38, Black);     // shadow of the left post

  // Two feet.
  for (int x : {5, 40}) {
    c.Box(x, 43, x + 4, 45, Black);
    c.Box(x + 1, 43, x + 3, 44, Maroon);
  }

  // Five wires; each row pushes some beads to the left and the rest to the right.
  struct Row {
    int left, right;
    Colour body, shade;
  };
  const Row rows[] = {{4, 2, Red, Maroon},
                      {2, 4, Yellow, Olive},
                      {5, 1, Blue, Navy},
                      {1, 5, Lime, Green},
                      {3, 3, Aqua, Teal}};
  int y = 12;
  for (const Row& row : rows) {
    c.Box(9, y, 41, y, Gray);
    c.Box(9, y - 1, 41, y - 1, Silver);
    for (int i = 0; i < row.left; ++i) Bead(c, 9 + 4 * i, y, row.body, row.shade);
    for (int i = 0; i < row.right; ++i) Bead(c, 38 - 4 * i, y, row.body, row.shade);
    y += 6;
  }
  return c.Image();
}

QImage Preview(const QImage& icon) {
  QImage out(kSize * 8, kSize * 8, QImage::Format_RGB32);
  QPainter p(&out);
  // Magenta shown as a light checkerboard, the way it will look: transparent.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      QColor colour = icon.pixelColor(x, y);
      if (colour == QColor(255, 0, 255)) colour = (x + y) % 2 ? QColor(230, 230, 230) : Qt::white;
      p.fillRect(x * 8, y * 8, 8, 8, colour);
    }
  return out;
}

const char kIconName[] = "org.korvane.Taschenrechner";

// The icon with magenta made transparent, in true colour.
QImage Transparent(const QImage& icon) {
  QImage out = icon.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) == kPalette[Magenta]) out.setPixel(x, y, qRgba(0, 0, 0, 0));
  return out;
}

// One size of the desktop icon. The picture is pixel art: at sizes of the
// picture or larger it grows by whole pixels (sharp), centred; smaller sizes
// are smoothed down from it.
QImage IconOfSize(const QImage& icon, int size) {
  const QImage clear = Transparent(icon);
  QImage out(size, size, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter p(&out);
  if (size >= kSize) {
    const int factor = size / kSize, side = kSize * factor, offset = (size - side) / 2;
    p.drawImage(QRect(offset, offset, side, side), clear.scaled(side, side));
  } else {
    p.drawImage(QRect(0, 0, size, size),
                clear.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return out;
}

// The same pixels as an SVG: one rectangle per run of equal pixels in a row.
QString IconSvg(const QImage& icon) {
  QString svg;
  QTextStream out(&svg);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kSize << "\" height=\"" << kSize
      << "\" viewBox=\"0 0 " << kSize << ' ' << kSize << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < kSize; ++y) {
    int x = 0;
    while (x < kSize) {
      const uint index = icon.pixelIndex(x, y);
      int end = x + 1;
      while (end < kSize && icon.pixelIndex(end, y) == int(index)) ++end;
      if (index != Magenta)
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << QColor(kPalette[index]).name() << "\"/>\n";
      x = end;
    }
  }
  out << "</svg>\n";
  return svg;
}

int WriteIcons(const QImage& icon, const QString& folder) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QString("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
    if (!QDir().mkpath(dir) || !IconOfSize(icon, size).save(dir + "/" + kIconName + ".png")) {
      std::fprintf(stderr, "cannot write the %d pixel icon into %s\n", size, qPrintable(dir));
      return 1;
    }
  }
  const QString dir = folder + "/hicolor/scalable/apps";
  QFile svg(dir + "/" + kIconName + ".svg");
  if (!QDir().mkpath(dir) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(IconSvg(icon).toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write the scalable icon into %s\n", qPrintable(dir));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QString(argv[1]) == "--icons")
    return WriteIcons(DrawAbacus(), QString::fromLocal8Bit(argv[2]));
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <resources folder> [preview.png]\n       %s --icons <folder>\n",
                 argv[0], argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QImage icon = DrawAbacus();
  if (!icon.save(folder + "/abacus.png")) {
    std::fprintf(stderr, "cannot write abacus.png into %s\n", argv[1]);
    return 1;
  }
  if (argc > 2 && !Preview(icon).save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "cannot write the preview %s\n", argv[2]);
    return 1;
  }
  return 0;
}
