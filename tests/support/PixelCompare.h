// Equality and printing of the host's pixels in test assertions, and byte equality of whole worlds.
// Float pixels compare bit for bit: the samplers' results are pinned to the last bit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "host/interface/HostInterface.h"
#include "standalone/world/HostWorld.h"

inline bool operator==(const PF_Pixel8& a, const PF_Pixel8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator==(const PF_Pixel16& a, const PF_Pixel16& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator==(const PF_PixelFloat& a, const PF_PixelFloat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline void PrintTo(const PF_Pixel8& p, std::ostream* os) {
  *os << "{a " << int{p.alpha} << ", r " << int{p.red} << ", g " << int{p.green} << ", b " << int{p.blue} << "}";
}
inline void PrintTo(const PF_Pixel16& p, std::ostream* os) {
  *os << "{a " << p.alpha << ", r " << p.red << ", g " << p.green << ", b " << p.blue << "}";
}
inline void PrintTo(const PF_PixelFloat& p, std::ostream* os) {
  char text[128];
  std::snprintf(text, sizeof text, "{a %a, r %a, g %a, b %a}", double{p.alpha}, double{p.red}, double{p.green},
                double{p.blue});
  *os << text;
}

namespace lumivane::test {

inline const unsigned char* RowBytesOf(const standalone::HostWorld& world, A_long y) {
  return static_cast<const unsigned char*>(world.world()->data) +
         static_cast<std::ptrdiff_t>(y) * world.world()->rowbytes;
}

// Same size, depth and pixel bytes (padding between rows is not compared).
inline bool SameWorldBytes(const standalone::HostWorld& a, const standalone::HostWorld& b) {
  if (a.depth() != b.depth() || a.width() != b.width() || a.height() != b.height()) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(a.width()) * standalone::BytesPerPixel(a.depth());
  for (A_long y = 0; y < a.height(); ++y) {
    if (std::memcmp(RowBytesOf(a, y), RowBytesOf(b, y), row_bytes) != 0) return false;
  }
  return true;
}

}  // namespace lumivane::test
