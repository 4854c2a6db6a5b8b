// Pictures compiled into the program (tools/image-pixels writes their
// definitions from the PNGs under resources/): unpremultiplied ARGB, row
// after row, as reading the PNG gives them.
#pragma once

#include <QImage>
#include <cstdint>

struct TEmbeddedImage {
  int width;
  int height;
  const std::uint32_t* argb;

  // Shares the compiled pixels, which live as long as the program.
  QImage Image() const {
    return QImage(reinterpret_cast<const uchar*>(argb), width, height, QImage::Format_ARGB32);
  }
};

extern const TEmbeddedImage kToolbarStrip22;
extern const TEmbeddedImage kToolbarStrip44;
