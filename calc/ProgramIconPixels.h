// The program icon's sizes as the build renders them (render-icon writes
// the definition): square, premultiplied ARGB, row after row.
#pragma once

#include <cstdint>
#include <span>

struct TIconPixels {
  int size;
  const std::uint32_t* argb;
};

std::span<const TIconPixels> ProgramIconPixels();
