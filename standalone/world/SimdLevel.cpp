/*
 * Works out which sampler variants can run here and answers both queries from that one list. The
 * first query fills it from build flags and a CPU check, and later ones read the same static
 * object, so the returned span stays valid while the program runs. Levels are appended in enum
 * order, which makes the last entry the best.
 */
#include "standalone/world/SimdLevel.h"

#include <array>
#include <cstddef>

namespace lumivane::standalone {

namespace {

// The SSE4.1 variants are built wherever SSE2 ones are, with GCC's or Clang's per-function target
// attribute, so one build runs on any x86-64 CPU.
#if LUMIVANE_HOST_SSE2 && (defined(__GNUC__) || defined(__clang__))
constexpr bool kBuiltWithSse41 = true;
#else
constexpr bool kBuiltWithSse41 = false;
#endif

struct Levels {
  std::array<SimdLevel, 3> levels{};
  std::size_t count = 0;
};

Levels DetectLevels() {
  Levels found;
  // Added without a test, so count is at least 1 and BestSimdLevel can index count - 1.
  found.levels[found.count++] = SimdLevel::kScalar;
  if constexpr (LUMIVANE_HOST_SSE2) found.levels[found.count++] = SimdLevel::kSse2;
  if constexpr (kBuiltWithSse41) {
#if defined(__GNUC__) || defined(__clang__)
    // Has to come before __builtin_cpu_supports in case a static initialiser asks for a level
    // early.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3")) {
      found.levels[found.count++] = SimdLevel::kSse41;
    }
#endif
  }
  return found;
}

const Levels& DetectedLevels() {
  static const Levels levels = DetectLevels();
  return levels;
}

}  // namespace

SimdLevel BestSimdLevel() {
  const Levels& found = DetectedLevels();
  return found.levels[found.count - 1];
}

std::span<const SimdLevel> AvailableSimdLevels() {
  const Levels& found = DetectedLevels();
  return {found.levels.data(), found.count};
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kScalar:
      return "scalar";
    case SimdLevel::kSse2:
      return "sse2";
    case SimdLevel::kSse41:
      return "sse4.1";
  }
  return "unknown";
}

}  // namespace lumivane::standalone
