// The widening of an 8-bit channel to the 16-bit scale (0..32768), rounded to nearest:
// 0 -> 0, 1 -> 129, 128 -> 16448, 255 -> 32768. One rule for both sides of the interface: the
// effect widens its 8-bit colour control with it, and the host widens 8-bit fill colours with it.
// Not a platform declaration (HostInterface.h does not include it): the one rule both sides share.
#pragma once

#include <cstdint>

#include "host/interface/HostTypes.h"

namespace lumivane {

constexpr A_u_short WidenChannel8To16(A_u_char c) {
  return static_cast<A_u_short>((static_cast<std::uint32_t>(c) * 32768u + 128u) / 255u);
}
static_assert(WidenChannel8To16(1) == 129 && WidenChannel8To16(128) == 16448 && WidenChannel8To16(255) == 32768);

}  // namespace lumivane
