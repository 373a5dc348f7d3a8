// SSE2, part of the x86-64 baseline, for conversions the compiler would otherwise branch on.
// LUMIVANE_FORCE_SCALAR (the `scalar` preset) builds the scalar variants instead, so their tests
// run on them too.
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && !LUMIVANE_FORCE_SCALAR
#include <emmintrin.h>
#define LUMIVANE_KERNELS_SSE2 1
#else
#define LUMIVANE_KERNELS_SSE2 0
#endif
