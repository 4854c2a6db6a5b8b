// Draws the toolbar icon strips of the calculator from vector shapes:
// resources/toolbar22.png (11 cells of 22 x 22) and resources/toolbar44.png (11 cells of 44 x 44).
// Not part of the normal build; run it after changing an icon:
//   cmake -S tools/draw-toolbar -B /tmp/draw-toolbar -G Ninja
//   cmake --build /tmp/draw-toolbar
//   /tmp/draw-toolbar/draw-toolbar resources [preview.png]
// The optional preview shows both strips enlarged on grey, and at 1:1 on light and dark toolbars.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Every icon is drawn on a 22 x 22 grid and scaled to the cell; 1-unit lines sit on half
// units so they stay crisp at 22 and 44 pixels.
constexpr double kGrid = 22.0;
// The count fixes the strip width and the size of kIcons: a strip is 11 cells wide, so 242 x 22
// pixels at 22 and 484 x 44 at 44.
constexpr int kIconCount = 11;

// Without the last two arguments the gradient runs diagonally across the whole grid, so the light
// colour sits at the top left of the icon. Points outside the from-to span take the nearest end
// colour.
QLinearGradient Shade(const QColor& light, const QColor& dark, QPointF from = {0, 0},
                      QPointF to = {kGrid, kGrid}) {
  QLinearGradient g(from, to);
  g.setColorAt(0, light);
  g.setColorAt(1, dark);
  return g;
}

// Flat caps and mitre joins keep outline corners square. The pen is centred on the path, so a
// 1-unit outline on half-unit coordinates covers exactly one whole unit.
void FillOutlined(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& line,
                  double width = 1.0) {
  p.setPen(QPen(line, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

// A stroke with a darker rim: the wide dark stroke first, the coloured core over it.
void RimmedStroke(QPainter& p, const QPainterPath& path, const QBrush& core, const QColor& rim,
                  double width, Qt::PenCapStyle cap = Qt::RoundCap) {
  // The rim pen is 1.4 units wider than the core, so 0.7 units of rim show on each side once the
  // core is drawn over it. Drawing them the other way round would hide the core.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(rim, width + 1.4, Qt::SolidLine, cap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(core, width, Qt::SolidLine, cap, Qt::RoundJoin));
  p.drawPath(path);
}

// Draws a sheet whose top right corner is cut by fold units, ruled text lines, and then the folded
// ear. The ear comes last so that it lies over the sheet's outline at the cut.
void DrawPage(QPainter& p, double l, double t, double r, double b, double fold = 4) {
  const QColor line(0x5c, 0x66, 0x73);
  QPainterPath sheet;
  sheet.moveTo(l, t);
  sheet.lineTo(r - fold, t);
  sheet.lineTo(r, t + fold);
  sheet.lineTo(r, b);
  sheet.lineTo(l, b);
  sheet.closeSubpath();
  FillOutlined(p, sheet, Shade(QColor(0xff, 0xff, 0xff), QColor(0xdc, 0xe2, 0xea), {l, t}, {r, b}),
               line);

  // Text lines: on whole units so each is one pixel row at 22 px.
  p.setPen(QPen(QColor(0x8c, 0xa2, 0xc0), 1.0, Qt::SolidLine, Qt::FlatCap));
  int row = 0;
  // Lines start one unit below the fold and step by 2 until b - 1.5. For example, DrawPage(2.5,
  // 1.5, 15.5, 20.5) rules y = 6.5 to 18.5, seven lines. Rows 2 and 5 stop at 11, the others at
  // 14.
  for (double y = t + fold + 1; y < b - 1.5; y += 2, ++row) {
    const double right = (row % 3 == 2) ? r - 4.5 : r - 1.5;
    p.drawLine(QPointF(l + 1.5, y), QPointF(right, y));
  }

  QPainterPath ear;
  ear.moveTo(r - fold, t);
  ear.lineTo(r - fold, t + fold);
  ear.lineTo(r, t + fold);
  ear.closeSubpath();
  FillOutlined(
      p, ear,
      Shade(QColor(0xf4, 0xf6, 0xf8), QColor(0xb8, 0xc2, 0xce), {r - fold, t}, {r, t + fold}),
      line);
}

// Walks once around the wheel, starting at the top, because x uses sin and y uses -cos. For each
// tooth it goes from the root up one flank, across the tip and down to the root. With 8 teeth the
// step is 45°, each root half 11.7° and each tip half 7.65°.
QPainterPath Gear(double cx, double cy, int teeth, double outer, double root, double hole) {
  QPainterPath gear;
  const double step = 2 * std::numbers::pi / teeth;
  const double rootHalf = step * 0.26;
  const double tipHalf = step * 0.17;
  auto at = [&](double radius, double angle) {
    return QPointF(cx + radius * std::sin(angle), cy - radius * std::cos(angle));
  };
  for (int i = 0; i < teeth; ++i) {
    const double a = i * step;
    const QPointF start = at(root, a - rootHalf);
    // Only the first point opens the path; every later tooth joins on from the previous tooth's
    // mid-gap point, so the outline stays one closed polygon.
    if (i == 0)
      gear.moveTo(start);
    else
      gear.lineTo(start);
    gear.lineTo(at(outer, a - tipHalf));
    gear.lineTo(at(outer, a + tipHalf));
    gear.lineTo(at(root, a + rootHalf));
    gear.lineTo(at(root, a + step / 2));  // keeps the gap between teeth round
  }
  gear.closeSubpath();
  QPainterPath bore;
  bore.addEllipse(QPointF(cx, cy), hole, hole);
  // Subtracting the bore leaves a real hole, so the fill leaves the centre transparent and the
  // outline also rings the hole.
  return gear.subtracted(bore);
}

void DrawGear(QPainter& p, const QColor& light, const QColor& dark, const QColor& line) {
  // The tips reach radius 10.2 around (11, 11), so from 0.8 to 21.2. With half the 1-unit pen
  // added, that is 0.3 to 21.7, just inside the cell.
  const QPainterPath gear = Gear(11, 11, 8, 10.2, 7.6, 3.0);
  FillOutlined(p, gear, Shade(light, dark, {3, 2}, {19, 20}), line, 1.0);
  // A faint inner ring gives the wheel a raised hub.
  p.setBrush(Qt::NoBrush);
  // The ring reuses the outline colour at alpha 90 of 255, so it stays faint on both the grey and
  // the blue wheel.
  p.setPen(QPen(QColor(line.red(), line.green(), line.blue(), 90), 0.8));
  p.drawEllipse(QPointF(11, 11), 5.4, 5.4);
}

// 0: floppy disk
void DrawFloppy(QPainter& p) {
  const QColor line(0x1b, 0x36, 0x66);
  QPainterPath body;
  body.moveTo(2.5, 3.5);
  body.quadTo(2.5, 2.5, 3.5, 2.5);
  body.lineTo(17.0, 2.5);
  // Only the top right corner is cut diagonally, from 17 to 19.5; the other three corners are
  // rounded by the quadTo curves.
  body.lineTo(19.5, 5.0);
  body.lineTo(19.5, 18.5);
  body.quadTo(19.5, 19.5, 18.5, 19.5);
  body.lineTo(3.5, 19.5);
  body.quadTo(2.5, 19.5, 2.5, 18.5);
  body.closeSubpath();
  FillOutlined(p, body, Shade(QColor(0x5a, 0x8f, 0xdc), QColor(0x27, 0x4f, 0x98)), line);

  QPainterPath shutter;
  shutter.addRect(QRectF(6.5, 2.5, 9, 6));
  FillOutlined(p, shutter,
               Shade(QColor(0xf2, 0xf4, 0xf6), QColor(0xa6, 0xae, 0xb8), {6, 2}, {16, 9}), line);
  p.fillRect(QRectF(12, 4, 2, 3), QColor(0x2f, 0x4c, 0x80));

  QPainterPath label;
  label.addRect(QRectF(5.5, 11.5, 11, 8));
  FillOutlined(p, label,
               Shade(QColor(0xff, 0xff, 0xff), QColor(0xe2, 0xe6, 0xec), {5, 11}, {17, 20}), line);
  p.setPen(QPen(QColor(0x9c, 0xae, 0xc8), 1.0, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(7, 14.5), QPointF(15, 14.5));
  p.drawLine(QPointF(7, 16.5), QPointF(13, 16.5));
}

// 1: power button
void DrawPower(QPainter& p) {
  // The gradient centre sits above and left of the disc centre, which gives a highlight at the
  // upper left. Its radius of 12 covers the whole 9.5-unit disc.
  QRadialGradient face(QPointF(8.5, 7), 12);
  face.setColorAt(0, QColor(0xf2, 0x74, 0x62));
  face.setColorAt(1, QColor(0xb0, 0x24, 0x1a));
  QPainterPath disc;
  disc.addEllipse(QPointF(11, 11), 9.5, 9.5);
  FillOutlined(p, disc, face, QColor(0x6e, 0x14, 0x0e));

  QPainterPath symbol;
  const QRectF ring(6.2, 6.8, 9.6, 9.6);
  // Qt counts arc angles anticlockwise from three o'clock. Starting at 125° and sweeping 290° ends
  // at 55°, leaving a 70° gap centred on the top, where the vertical bar stands.
  symbol.arcMoveTo(ring, 125);
  symbol.arcTo(ring, 125, 290);
  symbol.moveTo(11, 4.6);
  symbol.lineTo(11, 10.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x80, 0x18, 0x10, 110), 2.8, Qt::SolidLine, Qt::RoundCap));
  // The translucent, wider copy shifted half a unit down is a drop shadow. The white symbol is
  // drawn over it afterwards.
  p.drawPath(symbol.translated(0, 0.5));
  p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(symbol);
}

// 2: scissors
void DrawScissors(QPainter& p) {
  const QColor steelLine(0x3a, 0x40, 0x48);
  const QColor gripLine(0x7a, 0x1e, 0x12);
  const QPointF pivot(11, 11);

  // A blade: broad at the pivot, pointed at the tip, with a short tang behind the pivot.
  auto blade = [&](QPointF tip, bool edgeRight) {
    // u points from the pivot to the tip and n is its normal. side chooses which side of the blade
    // bulges out as the cutting edge. The path starts 2 units behind the pivot, which forms the
    // tang. The tip must differ from the pivot, because len divides d.
    const QPointF d = tip - pivot;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    const double side = edgeRight ? 1 : -1;
    QPainterPath path;
    path.moveTo(pivot - u * 2.0 + n * 1.4);
    path.lineTo(pivot + n * 2.4 * side + u * 1.0);
    path.quadTo(pivot + u * (len * 0.55) + n * 2.6 * side, tip);
    path.quadTo(pivot + u * (len * 0.5) - n * 1.0 * side, pivot - n * 1.6 * side);
    path.lineTo(pivot - u * 2.0 - n * 1.4);
    path.closeSubpath();
    return path;
  };

  const QPointF ringLeft(6.2, 16.6), ringRight(15.8, 16.6);
  // The grips are drawn before the blades, so the blades cover the handle lines where they meet at
  // the pivot.
  QPainterPath grips;
  grips.moveTo(pivot);
  grips.lineTo(ringRight + QPointF(-1.6, -2.2));
  grips.moveTo(pivot);
  grips.lineTo(ringLeft + QPointF(1.6, -2.2));
  grips.addEllipse(ringLeft, 3.1, 3.1);
  grips.addEllipse(ringRight, 3.1, 3.1);
  RimmedStroke(p, grips,
               QBrush(Shade(QColor(0xf0, 0x6a, 0x4a), QColor(0xc0, 0x30, 0x1c), {0, 10}, {0, 21})),
               gripLine, 1.5);

  // Both blades share one brush in grid coordinates, so they are lit from the same direction.
  const QBrush steel(Shade(QColor(0xff, 0xff, 0xff), QColor(0x8a, 0x95, 0xa2), {4, 1}, {16, 12}));
  FillOutlined(p, blade(QPointF(17.0, 2.0), true), steel, steelLine, 0.8);
  FillOutlined(p, blade(QPointF(5.0, 2.0), false), steel, steelLine, 0.8);

  // The pivot screw is drawn last so that it sits on top of both blades.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3c, 0x42, 0x4a));
  p.drawEllipse(pivot, 1.1, 1.1);
}

// 3: two pages
void DrawTwoPages(QPainter& p) {
  // The back page is drawn first; the front page, 5 units right and down, overlaps it.
  DrawPage(p, 2.5, 1.5, 13.5, 15.5, 3);
  DrawPage(p, 7.5, 6.5, 19.5, 20.5, 4);
}

// 4: clipboard with page
void DrawClipboard(QPainter& p) {
  QPainterPath board;
  board.addRoundedRect(QRectF(3.5, 3.5, 15, 17), 1.5, 1.5);
  FillOutlined(p, board, Shade(QColor(0xd9, 0xa4, 0x68), QColor(0x9a, 0x62, 0x2e)),
               QColor(0x5a, 0x36, 0x16));

  DrawPage(p, 5.5, 6.5, 16.5, 18.5, 3);

  // The clip is drawn after the page and the board, so it lies over the top edge of both.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(7.5, 1.5, 7, 4), 1, 1);
  FillOutlined(p, clip, Shade(QColor(0xf4, 0xf6, 0xf8), QColor(0x90, 0x98, 0xa4), {7, 1}, {14, 6}),
               QColor(0x46, 0x4e, 0x58));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x46, 0x4e, 0x58));
  p.drawEllipse(QPointF(11, 3.2), 0.9, 0.9);
}

// 5: page with red cross
void DrawPageCross(QPainter& p) {
  DrawPage(p, 2.5, 1.5, 15.5, 20.5);
  QPainterPath cross;
  // The cross starts at 11.8, left of the page's right edge at 15.5, so it overlaps the page
  // corner.
  cross.moveTo(11.8, 11.8);
  cross.lineTo(18.8, 18.8);
  cross.moveTo(18.8, 11.8);
  cross.lineTo(11.8, 18.8);
  RimmedStroke(
      p, cross,
      QBrush(Shade(QColor(0xff, 0x5a, 0x44), QColor(0xc8, 0x1e, 0x12), {11, 11}, {19, 19})),
      QColor(0x80, 0x10, 0x08), 2.4);
}

// 6: page with pencil
void DrawPagePencil(QPainter& p) {
  DrawPage(p, 2.5, 1.5, 15.5, 20.5);

  // The pencil is drawn lying along +x with its point at the origin, then turned up and right.
  p.save();
  // Qt's y axis points down, so rotating by -48° turns +x toward the upper right. The eraser end
  // lands near (18.2, 7.0): 6.8 + 17·cos 48° and 19.6 - 17·sin 48°.
  p.translate(6.8, 19.6);
  p.rotate(-48);
  const double len = 17.0, half = 2.1;
  const QColor line(0x4a, 0x3a, 0x10);

  QPainterPath wood;
  wood.moveTo(0, 0);
  wood.lineTo(4, -half);
  wood.lineTo(4, half);
  wood.closeSubpath();
  FillOutlined(p, wood, QColor(0xf2, 0xd4, 0xa4), line, 0.8);
  QPainterPath lead;
  lead.moveTo(0, 0);
  lead.lineTo(1.5, -0.8);
  lead.lineTo(1.5, 0.8);
  lead.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x30, 0x34));
  p.drawPath(lead);

  QPainterPath body;
  // Along the pencil, the wood cone runs from 0 to 4, the body from 4 to 13, the band from 13 to
  // 14.6 and the eraser from 14.6 to 17. Each part butts against the next.
  body.addRect(QRectF(4, -half, len - 8, 2 * half));
  FillOutlined(p, body,
               Shade(QColor(0xff, 0xdc, 0x5a), QColor(0xe0, 0x9a, 0x10), {0, -half}, {0, half}),
               line, 0.8);
  p.setPen(QPen(QColor(0xc8, 0x86, 0x08), 0.6));
  p.drawLine(QPointF(4.4, 0), QPointF(len - 4.4, 0));

  QPainterPath band;
  band.addRect(QRectF(len - 4, -half, 1.6, 2 * half));
  FillOutlined(p, band,
               Shade(QColor(0xe8, 0xec, 0xf0), QColor(0x8a, 0x94, 0xa0), {0, -half}, {0, half}),
               line, 0.8);
  QPainterPath eraser;
  eraser.addRoundedRect(QRectF(len - 2.4, -half, 2.4, 2 * half), 0.8, 0.8);
  FillOutlined(p, eraser,
               Shade(QColor(0xff, 0xa8, 0xb4), QColor(0xe0, 0x60, 0x74), {0, -half}, {0, half}),
               line, 0.8);
  // Restoring removes the pencil's translation and rotation, so later drawing uses the cell
  // transform again.
  p.restore();
}

// 7: grey cog wheel
void DrawGreyGear(QPainter& p) {
  DrawGear(p, QColor(0xe4, 0xe7, 0xea), QColor(0x80, 0x87, 0x90), QColor(0x42, 0x48, 0x50));
}

// 8: square root of x
void DrawRoot(QPainter& p) {
  const QColor ink(0x22, 0x48, 0x8a);
  QPainterPath radical;
  radical.moveTo(1.6, 12.4);
  radical.lineTo(4.2, 10.8);
  radical.lineTo(7.8, 19.4);
  radical.lineTo(11.6, 2.6);
  radical.lineTo(20.6, 2.6);
  p.setBrush(Qt::NoBrush);
  // Mitre joins keep the tick and the corner of the radical sharp.
  p.setPen(QPen(ink, 1.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.drawPath(radical);

  // An italic x: a straight stroke rising to the right and a curved one falling with hooks.
  const QColor xInk(0xc0, 0x2c, 0x1c);
  QPainterPath x;
  x.moveTo(12.8, 17.6);
  x.lineTo(19.6, 7.4);
  x.moveTo(12.4, 8.8);
  x.quadTo(13.8, 7.0, 15.0, 8.6);
  x.lineTo(17.4, 16.4);
  x.quadTo(18.6, 18.2, 20.2, 16.2);
  p.setPen(QPen(xInk, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(x);
}

// 9: blue cog wheel
void DrawBlueGear(QPainter& p) {
  DrawGear(p, QColor(0x8c, 0xc0, 0xf6), QColor(0x22, 0x5a, 0xb4), QColor(0x14, 0x34, 0x70));
}

// 10: red question mark
void DrawQuestion(QPainter& p) {
  QPainterPath hook;
  const QRectF bowl(6.4, 2.4, 9.2, 8.6);
  hook.arcMoveTo(bowl, 165);
  // The bowl starts at 165°, at the left, and sweeps 225° clockwise to -60°, its lower right. The
  // quad curve then bends down into the stem ending at 13.6.
  hook.arcTo(bowl, 165, -225);
  hook.quadTo(11.0, 11.2, 11.0, 13.6);
  const QBrush red(Shade(QColor(0xff, 0x62, 0x4a), QColor(0xc0, 0x1a, 0x10), {6, 2}, {16, 20}));
  const QColor rim(0x7a, 0x0e, 0x08);
  RimmedStroke(p, hook, red, rim, 3.0);

  QPainterPath dot;
  dot.addEllipse(QPointF(11, 18.2), 2.0, 2.0);
  FillOutlined(p, dot, red, rim, 0.7);
}

using IconPainter = void (*)(QPainter&);
// The array position is the cell index in the strip, left to right, as numbered in the comments
// above each painter. Adding a painter also means raising kIconCount.
constexpr std::array<IconPainter, kIconCount> kIcons = {
    DrawFloppy,     DrawPower,    DrawScissors, DrawTwoPages, DrawClipboard, DrawPageCross,
    DrawPagePencil, DrawGreyGear, DrawRoot,     DrawBlueGear, DrawQuestion};

// Each cell is clipped so that any overhang cannot reach a neighbour. The cell is moved to its
// place and scaled by cell / 22, which is 1 at 22 pixels and 2 at 44. save and restore reset the
// clip and transform before the next icon.
QImage DrawStrip(int cell) {
  QImage strip(cell * kIconCount, cell, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared to transparent before painting.
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kIconCount; ++i) {
    p.save();
    p.setClipRect(QRect(i * cell, 0, cell, cell));
    p.translate(i * cell, 0);
    p.scale(cell / kGrid, cell / kGrid);
    kIcons[i](p);
    p.restore();
  }
  // Painting is ended before the conversion. The result is then changed from premultiplied to
  // straight alpha.
  p.end();
  return strip.convertToFormat(QImage::Format_ARGB32);
}

// Both strips enlarged without smoothing on grey, then 1:1 on a light and a dark toolbar colour.
QImage Preview(const QImage& small, const QImage& large) {
  const int zoom = 8;
  const int gap = 12;
  // The 22-pixel strip is enlarged 8 times and the 44-pixel strip 4 times, so both show cells of
  // 176 pixels.
  const QImage bigSmall =
      small.scaled(small.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QImage bigLarge =
      large.scaled(large.size() * (zoom / 2), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The height is 176 + 176 for the enlarged strips, 2 × 44 for the toolbar bands and 8 × 12 for
  // the gaps, 536 in all. The last band ends at 524, leaving a 12-pixel margin at the bottom.
  QImage out(bigSmall.width() + 2 * gap,
             bigSmall.height() + bigLarge.height() + 2 * large.height() + 8 * gap,
             QImage::Format_ARGB32);
  out.fill(QColor(0x9a, 0x9a, 0x9a));
  QPainter p(&out);
  int y = gap;
  p.drawImage(gap, y, bigSmall);
  y += bigSmall.height() + gap;
  p.drawImage(gap, y, bigLarge);
  y += bigLarge.height() + gap;
  const std::array<QColor, 2> toolbars = {QColor(0xef, 0xef, 0xef), QColor(0x3a, 0x3d, 0x42)};
  for (const QColor& c : toolbars) {
    p.fillRect(QRect(gap, y, out.width() - 2 * gap, large.height() + gap), c);
    // The small strip is centred vertically against the large one, offset by (44 - 22) / 2 = 11.
    p.drawImage(gap + 6, y + gap / 2 + (large.height() - small.height()) / 2, small);
    p.drawImage(gap + small.width() + 40, y + gap / 2, large);
    y += large.height() + 2 * gap;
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
  const QImage small = DrawStrip(22);
  const QImage large = DrawStrip(44);
  // If the first save fails, || skips the second, so toolbar44.png is not written. Any failure
  // returns status 1; a missing argument returns 2.
  if (!small.save(folder + "/toolbar22.png") || !large.save(folder + "/toolbar44.png")) {
    std::fprintf(stderr, "cannot write the strips into %s\n", argv[1]);
    return 1;
  }
  if (argc > 2 && !Preview(small, large).save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "cannot write the preview %s\n", argv[2]);
    return 1;
  }
  return 0;
}
