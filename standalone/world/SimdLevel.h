// The instruction sets the host's sampler has variants for. Every variant gives the same bits; the
// host runs the best one the CPU has, and the tests run each one this machine can.
#pragma once

#include <span>

#include "standalone/world/HostSse2.h"

namespace lumivane::standalone {

// Ordered: a level includes the ones before it. kSse41 also means SSSE3 (every SSE4.1 CPU has it).
enum class SimdLevel { kScalar, kSse2, kSse41 };

// The best level this build has and this CPU runs, detected once on first use: a function-local
// constant, initialised thread-safely and never written again. A LUMIVANE_FORCE_SCALAR build
// (the `scalar` preset) has the scalar variants alone.
SimdLevel BestSimdLevel();

// Every level this build has and this CPU runs, lowest first.
std::span<const SimdLevel> AvailableSimdLevels();

// kScalar -> "scalar", kSse2 -> "sse2", kSse41 -> "sse4.1".
const char* SimdLevelName(SimdLevel level);

}  // namespace lumivane::standalone
