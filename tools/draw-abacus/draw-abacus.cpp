// Draws resources/abacus.png, the About window's icon: a counting frame of
// 50 x 50 pixels in the 16 colours of the classic palette, set pixel by pixel,
// on magenta, which the window treats as transparent.
// Not part of the normal build; run it after changing the picture:
//   cmake -S tools/draw-abacus -B /tmp/draw-abacus -G Ninja
//   cmake --build /tmp/draw-abacus
//   /tmp/draw-abacus/draw-abacus resources [preview.png]
// The optional preview shows the icon eight times enlarged. The desktop
// icon is a drawing of its own, resources/icons/<id>.svg.
#include <QColor>
#include <QImage>
#include <QPainter>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <resources folder> [preview.png]\n", argv[0]);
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
