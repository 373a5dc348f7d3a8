// Conversion of a single-precision input position to the 16.16 position the sampler takes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/interface/HostInterface.h"
#include "kernels/KernelSse2.h"

namespace lumivane {

// Truncated toward zero; a value outside the int32 range, or NaN, becomes INT32_MIN (the range test
// comes first because such a cast is undefined). The offset is added modulo 2^32.
constexpr PF_Fixed ToSamplePositionScalar(float v, PF_Fixed offset) {
  std::int32_t const whole = (v >= -0x1p31f && v < 0x1p31f) ? static_cast<std::int32_t>(v) : INT32_MIN;
  return static_cast<PF_Fixed>(static_cast<std::uint32_t>(whole) + static_cast<std::uint32_t>(offset));
}

#if LUMIVANE_KERNELS_HAVE_SSE2
// On x86 the truncating conversion instruction gives exactly this, INT32_MIN included, without a branch.
inline PF_Fixed ToSamplePositionSse2(float v, PF_Fixed offset) {
  std::int32_t const whole = _mm_cvttss_si32(_mm_set_ss(v));
  return static_cast<PF_Fixed>(static_cast<std::uint32_t>(whole) + static_cast<std::uint32_t>(offset));
}
#endif

template <KernelSimd simd = kKernelSimd>
constexpr PF_Fixed ToSamplePosition(float v, PF_Fixed offset) {
#if LUMIVANE_KERNELS_HAVE_SSE2
  if constexpr (simd == KernelSimd::kSse2) {
    if (!std::is_constant_evaluated()) return ToSamplePositionSse2(v, offset);
  }
#endif
  return ToSamplePositionScalar(v, offset);
}

}  // namespace lumivane
