// SSE2, part of the x86-64 baseline, for conversions the compiler would otherwise branch on. The
// kernels have a scalar and an SSE2 variant of each such step, side by side, both giving the same
// bits; both are built wherever SSE2 exists, so the tests compare them in one build. The twelve
// kernels use the SSE2 variants, or the scalar ones in a LUMIVANE_FORCE_SCALAR build (the `scalar`
// preset), where every kernel test then runs on them.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMIVANE_KERNELS_HAVE_SSE2 1
#else
#define LUMIVANE_KERNELS_HAVE_SSE2 0
#endif

namespace lumivane {

enum class KernelSimd { kScalar, kSse2 };

#if LUMIVANE_KERNELS_HAVE_SSE2
// A float as lane 0 of a vector register, without an instruction: the other lanes keep whatever the
// register held, so callers use lane 0 alone. _mm_set_ss zeroes them, which GCC does by a round trip
// through an integer register, and _mm_set1_ps costs a shuffle. Clang makes no round trip (and does
// not take the tied operand), so it gets _mm_set_ss.
inline __m128 InLowLane(float v) {
#if defined(__GNUC__) && !defined(__clang__)
  __m128 lanes;
  __asm__("" : "=x"(lanes) : "0"(v));
  return lanes;
#else
  return _mm_set_ss(v);
#endif
}
#endif

// The variant the twelve kernels are built with.
#if LUMIVANE_KERNELS_HAVE_SSE2 && !LUMIVANE_FORCE_SCALAR
inline constexpr KernelSimd kKernelSimd = KernelSimd::kSse2;
#else
inline constexpr KernelSimd kKernelSimd = KernelSimd::kScalar;
#endif

}  // namespace lumivane
