// Integer sums that may leave the 32-bit range are formed in 64 bits and saturated back.
#pragma once

#include <cstdint>
#include <limits>

namespace lumivane {

constexpr std::int32_t SaturateToInt32(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace lumivane
