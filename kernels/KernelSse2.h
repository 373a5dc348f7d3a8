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

// The variant the twelve kernels are built with.
#if LUMIVANE_KERNELS_HAVE_SSE2 && !LUMIVANE_FORCE_SCALAR
inline constexpr KernelSimd kKernelSimd = KernelSimd::kSse2;
#else
inline constexpr KernelSimd kKernelSimd = KernelSimd::kScalar;
#endif

}  // namespace lumivane
