// What the three pixel depths differ in: channel type, full scale, conversion of a computed value
// to a channel, the brightening factor and the colour-sum terms of the blurred kernels.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/interface/HostInterface.h"
#include "kernels/SimdBaseline.h"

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

  // Clamped to 0..max and truncated toward zero; NaN fails `v > 0` and gives 0. The clamp comes
  // before the cast, which would be undefined outside the int range. Written as two selects (maxss,
  // minss) rather than branches: ray alphas cross 0 and full scale from pixel to pixel, and a
  // mispredicted branch costs more than the conversion.
  static constexpr Channel ToChannel(float v) {
#if LUMIVANE_KERNELS_SSE2
    // maxss(v, 0) is v > 0 ? v : 0 and minss(c, max) is c < max ? c : max, exactly as below (the
    // compiler turns the plain selects back into branches).
    if (!std::is_constant_evaluated()) {
      __m128 const low = _mm_max_ss(_mm_set_ss(v), _mm_setzero_ps());
      __m128 const clamped = _mm_min_ss(low, _mm_set_ss(kMaxFloat));
      return static_cast<Channel>(_mm_cvttss_si32(clamped));
    }
#endif
    float const low = v > 0.0f ? v : 0.0f;
    float const clamped = low < kMaxFloat ? low : kMaxFloat;
    return static_cast<Channel>(static_cast<int>(clamped));
  }

  static constexpr float ToFloat(Channel c) { return static_cast<float>(c); }

  // The four channels with one store of the whole pixel: four narrow stores into one word cost a
  // store each and, for 8-bit, byte merges.
  static void Store(Pixel* out, Channel alpha, Channel red, Channel green, Channel blue) {
    if constexpr (std::endian::native == std::endian::little) {
      using Word = std::conditional_t<sizeof(Pixel) == 4, std::uint32_t, std::uint64_t>;
      constexpr int kBits = 8 * sizeof(Channel);
      Word const word = Word{alpha} | Word{red} << kBits | Word{green} << (2 * kBits) | Word{blue} << (3 * kBits);
      static_assert(sizeof(Word) == sizeof(Pixel));
      std::memcpy(out, &word, sizeof word);
    } else {
      *out = Pixel{alpha, red, green, blue};
    }
  }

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
  static void Store(Pixel* out, float alpha, float red, float green, float blue) {
    *out = Pixel{alpha, red, green, blue};
  }
  static constexpr float BrightenFactor(float a) { return a; }
  static constexpr float ColourTerm(float c, float alpha) { return c * alpha; }
};

}  // namespace lumivane
