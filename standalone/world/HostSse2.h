// SSE2, part of the x86-64 baseline, for the host's pixel loops (sampling, clearing, compositing).
// The effect has its own switch: the host and the effect are built apart. LUMIVANE_FORCE_SCALAR
// (the `scalar` preset) builds the scalar variants instead, so their tests run on them too.
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && !LUMIVANE_FORCE_SCALAR
#include <emmintrin.h>
#define LUMIVANE_HOST_SSE2 1
#else
#define LUMIVANE_HOST_SSE2 0
#endif
