// What the three pixel depths differ in: channel type, full scale, conversion of a computed value
// to a channel, the brightening factor and the colour-sum terms of the blurred kernels.
#pragma once

#include <cstdint>

#include "host/interface/HostInterface.h"

namespace lumivane {

// 8-bit and 16-bit: channels are unsigned integers from 0 to the full-scale value.
template <class PixelT, class SampleFuncT, class IteratePixelFuncT, int kFullScale>
struct IntegerDepth {
  using Pixel = PixelT;
  using Channel = decltype(PixelT::alpha);
  using SampleFunc = SampleFuncT;
  using IteratePixelFunc = IteratePixelFuncT;

  static constexpr Channel kMax = static_cast<Channel>(kFullScale);
  static constexpr float kMaxFloat = static_cast<float>(kFullScale);

  // Clamped to 0..max and truncated toward zero; NaN fails `v > 0` and gives 0. The range test comes
  // before the cast, which would be undefined outside the int range.
  static constexpr Channel ToChannel(float v) {
    return !(v > 0.0f) ? Channel{0} : v >= kMaxFloat ? kMax : static_cast<Channel>(static_cast<int>(v));
  }

  static constexpr float ToFloat(Channel c) { return static_cast<float>(c); }

  // The factor a channel is scaled by when the ray alpha a exceeds the brightening limit: a in units
  // of full scale (a single-precision division; exact for 32768).
  static constexpr float BrightenFactor(float a) { return a / kMaxFloat; }

  // A channel times an alpha, formed exactly in 32 bits (two uint16_t would promote to int), then
  // rounded once to float.
  static constexpr float ColourTerm(Channel c, Channel alpha) {
    return static_cast<float>(static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(alpha));
  }
};

using Depth8 = IntegerDepth<PF_Pixel8, PF_SubpixelSample8Func, PF_IteratePixel8Func, PF_MAX_CHAN8>;
using Depth16 = IntegerDepth<PF_Pixel16, PF_SubpixelSample16Func, PF_IteratePixel16Func, PF_MAX_CHAN16>;

// Float: values are stored as computed, above 1.0 included; the brightening factor is the alpha itself.
struct DepthFloat {
  using Pixel = PF_PixelFloat;
  using Channel = float;
  using SampleFunc = PF_SubpixelSampleFloatFunc;
  using IteratePixelFunc = PF_IteratePixelFloatFunc;

  static constexpr float kMax = 1.0f;
  static constexpr float kMaxFloat = 1.0f;

  static constexpr float ToChannel(float v) { return v; }
  static constexpr float ToFloat(float c) { return c; }
  static constexpr float BrightenFactor(float a) { return a; }
  static constexpr float ColourTerm(float c, float alpha) { return c * alpha; }
};

}  // namespace lumivane
