// Little-endian builders for hand-made WMF and EMF pictures: a header, then
// records given as their parameter words (WMF) or 32-bit values (EMF).
#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>

namespace metafile {

inline void Put16(QByteArray& b, qint64 v) {
  b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void Put32(QByteArray& b, qint64 v) {
  Put16(b, v & 0xFFFF);
  Put16(b, (v >> 16) & 0xFFFF);
}

inline void WmfRecord(QByteArray& b, int function, std::initializer_list<int> words) {
  Put32(b, 3 + qint64(words.size()));
  Put16(b, function);
  for (int w : words) Put16(b, w);
}

// The placeable header for bounds in units per inch, then the standard
// header with room for the given number of objects.
inline QByteArray WmfHeader(int left, int top, int right, int bottom, int unitsPerInch,
                            int objects) {
  QByteArray b;
  Put32(b, 0x9AC6CDD7);
  Put16(b, 0);
  for (int v : {left, top, right, bottom}) Put16(b, v);
  Put16(b, unitsPerInch);
  Put32(b, 0);
  Put16(b, 0);  // checksum, not checked
  for (int v : {1, 9, 0x300}) Put16(b, v);
  Put32(b, 0);
  Put16(b, objects);
  Put32(b, 8);
  Put16(b, 0);
  return b;
}

inline void WmfEnd(QByteArray& b) {
  WmfRecord(b, 0x0000, {});
}

inline void EmfRecord(QByteArray& b, int type, std::initializer_list<qint64> values) {
  Put32(b, type);
  Put32(b, 8 + 4 * qint64(values.size()));
  for (qint64 v : values) Put32(b, v);
}

// An EMF header with the given bounds (device pixels, inclusive) and frame
// (hundredths of a millimetre); the reference device has 96 pixels per inch,
// so one device pixel is one picture pixel.
inline QByteArray EmfHeader(qint64 boundsLeft, qint64 boundsTop, qint64 boundsRight,
                            qint64 boundsBottom, qint64 frameRight, qint64 frameBottom,
                            int handles) {
  QByteArray b;
  EmfRecord(
      b, 1,
      {boundsLeft, boundsTop, boundsRight, boundsBottom, 0, 0, frameRight, frameBottom, 0x464D4520,
       0x10000,    0,         0,           handles,      0, 0, 0,          96 * 100,    96 * 100,
       2540,       2540});
  return b;
}

// The frame of a picture of width × height pixels.
inline QByteArray EmfHeaderForPixels(int width, int height, int handles) {
  return EmfHeader(0, 0, width - 1, height - 1, qint64(width) * 2540 / 96,
                   qint64(height) * 2540 / 96, handles);
}

inline void EmfEnd(QByteArray& b) {
  EmfRecord(b, 14, {0, 16, 20});
}

// EXTTEXTOUTW at (x, y) in logical units, the text as UTF-16.
inline void EmfTextW(QByteArray& b, int x, int y, const QString& text) {
  const qint64 bytes = 2 * qint64(text.size());
  Put32(b, 84);
  Put32(b, 76 + (bytes + 3) / 4 * 4);
  for (int i = 0; i < 7; ++i) Put32(b, 0);  // bounds, graphics mode, scales
  for (qint64 v : {qint64(x), qint64(y), qint64(text.size()), qint64(76), qint64(0)}) Put32(b, v);
  for (int i = 0; i < 5; ++i) Put32(b, 0);  // rectangle, no spacing
  for (QChar c : text) Put16(b, c.unicode());
  if (bytes % 4) Put16(b, 0);
}

// ------------------------------------------------------------ ordinary pictures

// A 320 × 200 picture using most records the player knows: mapping, pens,
// brushes, a font, shapes, lines, text, pixels, saved states.
inline QByteArray EmfVaried() {
  QByteArray b = EmfHeaderForPixels(320, 200, 6);
  EmfRecord(b, 17, {8});                      // SETMAPMODE anisotropic
  EmfRecord(b, 9, {3200, 2000});              // SETWINDOWEXTEX
  EmfRecord(b, 11, {320, 200});               // SETVIEWPORTEXTEX
  EmfRecord(b, 39, {1, 0, 0x00C0FF, 0});      // CREATEBRUSHINDIRECT solid
  EmfRecord(b, 39, {2, 2, 0x008000, 3});      // CREATEBRUSHINDIRECT hatched
  EmfRecord(b, 38, {3, 0, 20, 0, 0x800000});  // CREATEPEN solid, 2 px
  EmfRecord(b, 95, {4, 0, 0, 0, 0, 0x10000 | 3, 30, 0, 0x0000FF, 0, 0});  // dash-dot
  EmfRecord(b, 37, {1});
  EmfRecord(b, 37, {3});
  EmfRecord(b, 43, {100, 100, 1500, 900});  // RECTANGLE
  EmfRecord(b, 33, {});                     // SAVEDC
  EmfRecord(b, 37, {2});
  EmfRecord(b, 37, {4});
  EmfRecord(b, 42, {1600, 100, 3100, 900});                              // ELLIPSE
  EmfRecord(b, 44, {100, 1000, 1500, 1900, 200, 200});                   // ROUNDRECT
  EmfRecord(b, 34, {-1});                                                // RESTOREDC
  EmfRecord(b, 3, {0, 0, 0, 0, 3, 1600, 1900, 2400, 1000, 3100, 1900});  // POLYGON
  EmfRecord(b, 37, {0x80000007});                                        // BLACK_PEN
  EmfRecord(b, 87, {0, 0, 0, 0, 3, 100 | 100 << 16, 3100 | 1000 << 16, 100 | 1900 << 16});
  EmfRecord(b, 27, {0, 1000});           // MOVETOEX
  EmfRecord(b, 54, {3200, 1000});        // LINETO
  EmfRecord(b, 15, {10, 10, 0x0000FF});  // SETPIXELV
  QByteArray font;
  Put32(font, 82);
  Put32(font, 8 + 4 + 92);
  Put32(font, 5);
  for (qint64 v : {-120, 0, 0, 0, 700}) Put32(font, v);
  font.append(char(1)).append(char(0)).append(char(0)).append(char(0));
  Put32(font, 0);
  for (int i = 0; i < 32; ++i) Put16(font, i < 4 ? QStringLiteral("Sans")[i].unicode() : 0);
  b.append(font);  // EXTCREATEFONTINDIRECTW
  EmfRecord(b, 37, {5});
  EmfRecord(b, 24, {0x004000});  // SETTEXTCOLOR
  EmfRecord(b, 18, {1});         // SETBKMODE transparent
  EmfRecord(b, 22, {24});        // SETTEXTALIGN baseline
  EmfTextW(b, 200, 1500, QStringLiteral("Grüße 1+2=3"));
  EmfEnd(b);
  return b;
}

// ------------------------------------------------------------ found hostile

// Bounds that span more than an int while the frame is empty, so that the
// bounds size the picture.
inline QByteArray EmfBoundsBeyondInt() {
  QByteArray b = EmfHeader(-2147483648LL, -2147483648LL, 2147483647, 2147483647, 0, 0, 1);
  EmfEnd(b);
  return b;
}

// An ellipse outlined with a dashed pen 30,000 pixels wide (CREATEPEN).
inline QByteArray EmfWideDashedPen() {
  QByteArray b = EmfHeaderForPixels(400, 300, 2);
  EmfRecord(b, 38, {1, 1 /* PS_DASH */, 30000, 0, 0xFF0000});
  EmfRecord(b, 37, {1});
  EmfRecord(b, 37, {0x80000005});  // NULL_BRUSH
  EmfRecord(b, 42, {10, 10, 390, 290});
  EmfEnd(b);
  return b;
}

// The same with a WMF pen record: dotted, 32,767 units wide at 96 per inch.
inline QByteArray WmfWideDottedPen() {
  QByteArray b = WmfHeader(0, 0, 400, 300, 96, 1);
  WmfRecord(b, 0x02FA, {2 /* PS_DOT */, 32767, 0, 0, 0});
  WmfRecord(b, 0x012D, {0});
  WmfRecord(b, 0x0418, {290, 390, 10, 10});  // Ellipse: bottom, right, top, left
  WmfEnd(b);
  return b;
}

// 49,990 ellipses outlined with a dashed one-pixel pen: 1.2 MB.
inline QByteArray EmfDashedEllipses() {
  QByteArray b = EmfHeaderForPixels(400, 300, 2);
  EmfRecord(b, 38, {1, 1 /* PS_DASH */, 0, 0, 0});
  EmfRecord(b, 37, {1});
  EmfRecord(b, 37, {0x80000005});
  for (int i = 0; i < 49990; ++i) EmfRecord(b, 42, {10, 10, 390, 290});
  EmfEnd(b);
  return b;
}

// A geometric dashed pen (EXTCREATEPEN), which may dash at any width, 1,000
// pixels wide, on a few ellipses.
inline QByteArray EmfGeometricWideDash() {
  QByteArray b = EmfHeaderForPixels(400, 300, 2);
  EmfRecord(b, 95, {1, 0, 0, 0, 0, 0x10000 | 1 /* PS_GEOMETRIC | PS_DASH */, 1000, 0, 0xFF, 0, 0});
  EmfRecord(b, 37, {1});
  EmfRecord(b, 37, {0x80000005});
  for (int i = 0; i < 20; ++i) EmfRecord(b, 42, {60, 10, 340, 290});
  EmfEnd(b);
  return b;
}

// 49,000 brushes into a table of 65,535 object slots: each new object takes
// the lowest free slot.
inline QByteArray WmfManyObjects() {
  QByteArray b = WmfHeader(0, 0, 100, 100, 96, 65535);
  for (int i = 0; i < 49000; ++i) WmfRecord(b, 0x02FC, {0, 0xFF, 0, 0});
  WmfEnd(b);
  return b;
}

// One text of 20,000 different characters, most of them needing a
// fallback font.
inline QByteArray EmfManyCharacters() {
  QByteArray b = EmfHeaderForPixels(400, 300, 1);
  QString text;
  for (int i = 0; i < 20000; ++i) text += QChar(char16_t(0x4E00 + i));
  EmfTextW(b, 10, 100, text);
  EmfEnd(b);
  return b;
}

// One text of four million characters (8 MB).
inline QByteArray EmfLongText() {
  QByteArray b = EmfHeaderForPixels(400, 300, 1);
  EmfTextW(b, 10, 100, QString(4000000, QChar('W')));
  EmfEnd(b);
  return b;
}

}  // namespace metafile
