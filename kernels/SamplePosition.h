// Conversion of a single-precision input position to the 16.16 position the sampler takes.
#pragma once

#include <cstdint>

#include "host/interface/HostInterface.h"

namespace lumivane {

// Truncated toward zero; a value outside the int32 range, or NaN, becomes INT32_MIN (the range test
// comes first because such a cast is undefined). The offset is added modulo 2^32.
constexpr PF_Fixed ToSamplePosition(float v, PF_Fixed offset) {
  std::int32_t const whole = (v >= -0x1p31f && v < 0x1p31f) ? static_cast<std::int32_t>(v) : INT32_MIN;
  return static_cast<PF_Fixed>(static_cast<std::uint32_t>(whole) + static_cast<std::uint32_t>(offset));
}

}  // namespace lumivane
