// Draws resources/lang/en/splash.png, the splash picture of the English
// language package: 400 x 220 pixels, the About window's blue band, a small
// calculator and the program's name with the package's language.
// Not part of the normal build; run it after changing the picture:
//   cmake -S tools/draw-splash -B /tmp/draw-splash -G Ninja
//   cmake --build /tmp/draw-splash
//   QT_QPA_PLATFORM=offscreen /tmp/draw-splash/draw-splash resources/lang/en/splash.png
// It draws with DejaVu Sans (fonts-dejavu-core), so the picture comes out
// the same on every machine that has it.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 220;
const QColor kNavy(0, 0, 128);
const QColor kBandEnd(121, 188, 255);
const QColor kBackgroundEnd(217, 236, 255);

QFont Font(int pixels, bool bold = false, bool italic = false) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// A pocket calculator: body, display with a result, a 4 x 4 keypad.
void DrawCalculator(QPainter& p, const QRectF& body) {
  QLinearGradient shade(body.topLeft(), body.bottomRight());
  shade.setColorAt(0, QColor(70, 90, 150));
  shade.setColorAt(1, QColor(20, 30, 80));
  p.setPen(QPen(QColor(10, 15, 50), 1.5));
  p.setBrush(shade);
  p.drawRoundedRect(body, 10, 10);

  const QRectF display(body.left() + 10, body.top() + 12, body.width() - 20, 30);
  p.setPen(QPen(QColor(40, 60, 40), 1));
  p.setBrush(QColor(200, 225, 190));
  p.drawRoundedRect(display, 3, 3);
  p.setPen(QColor(30, 45, 30));
  p.setFont(Font(17, true));
  p.drawText(display.adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, "3.14159");

  const char* const keys[4][4] = {
      {"7", "8", "9", "/"}, {"4", "5", "6", "*"}, {"1", "2", "3", "-"}, {"0", ".", "=", "+"}};
  const double gap = 6;
  const double top = display.bottom() + 12;
  const double keyW = (body.width() - 20 - 3 * gap) / 4;
  const double keyH = (body.bottom() - 12 - top - 3 * gap) / 4;
  p.setFont(Font(13, true));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const QRectF key(body.left() + 10 + col * (keyW + gap), top + row * (keyH + gap), keyW, keyH);
      const bool op = col == 3 || (row == 3 && col == 2);
      p.setPen(QPen(QColor(0, 0, 0, 90), 1));
      p.setBrush(op ? QColor(255, 170, 60) : QColor(235, 240, 250));
      p.drawRoundedRect(key, 3, 3);
      p.setPen(op ? QColor(80, 40, 0) : kNavy);
      p.drawText(key, Qt::AlignCenter, keys[row][col]);
    }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-splash OUTPUT.png\n");
    return 2;
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient background(0, 0, 0, kHeight);
  background.setColorAt(0, Qt::white);
  background.setColorAt(1, kBackgroundEnd);
  p.fillRect(image.rect(), background);

  // The band across the top, as in the About window.
  QLinearGradient band(0, 0, kWidth, 0);
  band.setColorAt(0, Qt::white);
  band.setColorAt(1, kBandEnd);
  p.fillRect(QRectF(0, 0, kWidth, 44), band);
  p.setPen(QPen(QColor(128, 128, 128), 1));
  p.drawLine(QPointF(0, 44.5), QPointF(kWidth, 44.5));
  p.setPen(kNavy);
  p.setFont(Font(26, true, true));
  p.drawText(QRectF(16, 0, kWidth - 32, 44), Qt::AlignLeft | Qt::AlignVCenter, "Korvane");

  DrawCalculator(p, QRectF(22, 60, 120, 146));

  p.setPen(kNavy);
  p.setFont(Font(21, true));
  p.drawText(QRectF(158, 66, kWidth - 170, 56), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
             "Korvane Taschenrechner");
  p.setPen(QColor(60, 70, 100));
  p.setFont(Font(15));
  p.drawText(QRectF(158, 124, kWidth - 170, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("\u2014 English \u2014"));
  p.setPen(QColor(100, 110, 140));
  p.setFont(Font(12, false, true));
  p.drawText(QRectF(158, 150, kWidth - 170, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             "Language package for the calculator");

  p.setPen(QPen(QColor(120, 140, 190), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
  p.end();

  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "draw-splash: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
