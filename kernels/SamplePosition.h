// Conversion of a single-precision input position to the 16.16 position the sampler takes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/interface/HostInterface.h"
#include "kernels/KernelSse2.h"

namespace lumivane {

// Truncated toward zero; a value outside the int32 range, or NaN, becomes INT32_MIN (the range test
// comes first because such a cast is undefined). The offset is added modulo 2^32. On x86 the
// truncating conversion instruction gives exactly this, INT32_MIN included, without a branch.
constexpr PF_Fixed ToSamplePosition(float v, PF_Fixed offset) {
  std::int32_t whole = 0;
#if LUMIVANE_KERNELS_SSE2
  if (!std::is_constant_evaluated()) {
    whole = _mm_cvttss_si32(_mm_set_ss(v));
  } else
#endif
  {
    whole = (v >= -0x1p31f && v < 0x1p31f) ? static_cast<std::int32_t>(v) : INT32_MIN;
  }
  return static_cast<PF_Fixed>(static_cast<std::uint32_t>(whole) + static_cast<std::uint32_t>(offset));
}

}  // namespace lumivane
