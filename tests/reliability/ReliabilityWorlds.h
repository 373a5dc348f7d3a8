// Worlds for the reliability tests: a layer with structure at every depth, and a check for an all-zero world.
#pragma once

#include <cstddef>

#include "standalone/world/HostWorld.h"
#include "tests/support/PixelCompare.h"

namespace lumivane::test {

using standalone::BytesPerPixel;
using standalone::HostWorld;
using standalone::PixelDepth;

// Opaque and transparent bands with colour ramps, so rays, their colours and the composite all
// have something to show.
inline HostWorld PatternLayer(PixelDepth depth, A_long width, A_long height) {
  HostWorld layer(depth, width, height);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      const int alpha = ((x / 5 + y / 7) % 3) * 127;  // 0, 127, 254
      const int red = (x * 255) / (width > 1 ? width - 1 : 1);
      const int green = (y * 255) / (height > 1 ? height - 1 : 1);
      const int blue = ((x ^ y) * 37) & 255;
      switch (depth) {
        case PixelDepth::k8:
          layer.At<PF_Pixel8>(x, y) = {static_cast<A_u_char>(alpha), static_cast<A_u_char>(red),
                                       static_cast<A_u_char>(green), static_cast<A_u_char>(blue)};
          break;
        case PixelDepth::k16:
          layer.At<PF_Pixel16>(x, y) = {static_cast<A_u_short>(alpha * 128), static_cast<A_u_short>(red * 128),
                                        static_cast<A_u_short>(green * 128), static_cast<A_u_short>(blue * 128)};
          break;
        case PixelDepth::kFloat:
          layer.At<PF_PixelFloat>(x, y) = {static_cast<float>(alpha) / 255.0f, static_cast<float>(red) / 255.0f,
                                           static_cast<float>(green) / 200.0f, static_cast<float>(blue) / 255.0f};
          break;
      }
    }
  }
  return layer;
}

inline bool AllBytesZero(const HostWorld& world) {
  const std::size_t row_bytes = static_cast<std::size_t>(world.width()) * BytesPerPixel(world.depth());
  for (A_long y = 0; y < world.height(); ++y) {
    const unsigned char* row = RowBytesOf(world, y);
    for (std::size_t i = 0; i < row_bytes; ++i) {
      if (row[i] != 0) return false;
    }
  }
  return true;
}

}  // namespace lumivane::test
