// NaN and infinite samples. A float file may carry them into a layer, where the rays would spread
// them across the frame; a float render that overflows (a huge input times a large factor) makes
// infinite samples. Neither reaches an output file unless the user asks (--keep-nonfinite): a
// layer's NaN and infinite samples, and its negative alphas, become 0; an output sample beyond
// the file type's range becomes the type's largest finite value with its sign, a NaN 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

enum class NonFinite { kContain, kKeep };

// One pixel of a float layer contained: its NaN and infinite samples and a negative alpha become 0
// (8 and 16-bit layers hold neither); whether it changed. Readers contain each pixel as they fill
// the layer, in the same pass.
inline bool ContainLayerPixel(PF_PixelFloat& p) {
  bool changed = false;
  const auto finite = [&changed](float value) {
    if (std::isfinite(value)) return value;
    changed = true;
    return 0.0f;
  };
  p.red = finite(p.red);
  p.green = finite(p.green);
  p.blue = finite(p.blue);
  p.alpha = finite(p.alpha);
  if (p.alpha < 0.0f) {
    p.alpha = 0.0f;
    changed = true;
  }
  return changed;
}

// The sample as a float file whose largest finite value is `largest` stores it, counting each
// sample changed.
inline float ContainedFileSample(float value, float largest, std::int64_t& changed) {
  if (value >= -largest && value <= largest) return value;
  ++changed;
  if (value != value) return 0.0f;  // NaN
  return value > 0 ? largest : -largest;
}

// True when every sample lies within +-`largest` (a NaN does not): the common case, tested without a
// branch per sample, so that the compiler tests several samples at once and only a row that holds
// one beyond goes through ContainedFileSample.
inline bool AllSamplesWithin(const float* samples, std::size_t count, float largest) {
  unsigned within = 1;
  for (std::size_t i = 0; i < count; ++i) {
    within &= static_cast<unsigned>(samples[i] >= -largest) & static_cast<unsigned>(samples[i] <= largest);
  }
  return within != 0;
}

// What a write contained: `count` samples set to ±`largest` (or 0), `largest` 0 for a file type
// that needs nothing contained (integer channels, or the user keeps them).
struct ContainedSamples {
  std::int64_t count = 0;
  float largest = 0.0f;
};

constexpr float kLargestHalf = 65504.0f;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// The one warning line about a file's changed pixels or samples (empty for none).
std::string LayerSamplesWarning(const std::string& path, std::int64_t pixels);
std::string OutputSamplesWarning(const std::string& path, std::int64_t samples, float largest);

}  // namespace lumivane::cli
