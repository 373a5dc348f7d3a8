// What the three pixel depths differ in: channel type, full scale, conversion of a computed value
// to a channel, the brightening factor and the colour-sum terms of the blurred kernels.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/interface/HostInterface.h"
#include "kernels/KernelSse2.h"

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
  static constexpr std::uint32_t kChannelMask = (std::uint32_t{1} << (8 * sizeof(Channel))) - 1;

  // float(c) for every 8-bit channel value c (1 KB, read-only).
  static constexpr std::array<float, 256> kChannelFloats = [] {
    std::array<float, 256> floats{};
    for (std::size_t c = 0; c < floats.size(); ++c) floats[c] = static_cast<float>(c);
    return floats;
  }();

  // Clamped to 0..max and truncated toward zero; NaN fails `v > 0` and gives 0. The clamp comes
  // before the cast, which would be undefined outside the int range.
  static constexpr Channel ToChannelScalar(float v) {
    const float low = v > 0.0f ? v : 0.0f;
    const float clamped = low < kMaxFloat ? low : kMaxFloat;
    return static_cast<Channel>(static_cast<int>(clamped));
  }

#if LUMIVANE_KERNELS_HAVE_SSE2
  // The same as two selects (maxss, minss) rather than branches: ray alphas cross 0 and full scale
  // from pixel to pixel, and a mispredicted branch costs more than the conversion (the compiler
  // turns the plain selects back into branches). maxss(v, 0) is v > 0 ? v : 0 and minss(c, max) is
  // c < max ? c : max, exactly as above. Only lane 0 takes part. The result is the truncation's own
  // 32 bits, already 0..max: merged into a pixel word, it needs no narrowing and widening again.
  static std::uint32_t ToChannelBitsSse2(float v) {
    const __m128 low = _mm_max_ss(InLowLane(v), _mm_setzero_ps());
    const __m128 clamped = _mm_min_ss(low, _mm_set_ss(kMaxFloat));
    return static_cast<std::uint32_t>(_mm_cvttss_si32(clamped));
  }

  static Channel ToChannelSse2(float v) { return static_cast<Channel>(ToChannelBitsSse2(v)); }
#endif

  template <KernelSimd simd = kKernelSimd>
  static constexpr Channel ToChannel(float v) {
#if LUMIVANE_KERNELS_HAVE_SSE2
    if constexpr (simd == KernelSimd::kSse2) {
      if (!std::is_constant_evaluated()) return ToChannelSse2(v);
    }
#endif
    return ToChannelScalar(v);
  }

  // ToChannel(v) in 32 bits.
  template <KernelSimd simd = kKernelSimd>
  static std::uint32_t ToChannelBits(float v) {
#if LUMIVANE_KERNELS_HAVE_SSE2
    if constexpr (simd == KernelSimd::kSse2) return ToChannelBitsSse2(v);
#endif
    return ToChannelScalar(v);
  }

  static constexpr float ToFloat(Channel c) { return static_cast<float>(c); }

  // The sampled alpha as a float, for the single-sample kernels. 8-bit: read from a table of every
  // value instead of converted. The conversion is a vector-side operation waiting on the sample;
  // vector-side operations are the scarce resource on each pixel's dependent chain, and a load is
  // not. 16-bit channels are converted: their table would take 256 KB.
  static float SampledAlpha(const Pixel& s) {
    if constexpr (sizeof(Channel) == 1) {
      return kChannelFloats[s.alpha];
    } else {
      return ToFloat(s.alpha);
    }
  }

  // The four channels with one store of the whole pixel: four narrow stores into one word cost a
  // store each and, for 8-bit, byte merges.
  static void Store(Pixel* out, Channel alpha, Channel red, Channel green, Channel blue) {
    if constexpr (std::endian::native == std::endian::little) {
      using Word = std::conditional_t<sizeof(Pixel) == 4, std::uint32_t, std::uint64_t>;
      constexpr int kBits = 8 * sizeof(Channel);
      const Word word = Word{alpha} | Word{red} << kBits | Word{green} << (2 * kBits) | Word{blue} << (3 * kBits);
      static_assert(sizeof(Word) == sizeof(Pixel));
      std::memcpy(out, &word, sizeof word);
    } else {
      *out = Pixel{alpha, red, green, blue};
    }
  }

  // The colour channels of `colour` with ToChannel(a) as alpha, in one store.
  template <KernelSimd simd = kKernelSimd>
  static void StoreWithAlpha(Pixel* out, const Pixel& colour, float a) {
    if constexpr (std::endian::native == std::endian::little) {
      using Word = std::conditional_t<sizeof(Pixel) == 4, std::uint32_t, std::uint64_t>;
      Word word;
      std::memcpy(&word, &colour, sizeof word);
      word = (word & ~Word{kChannelMask}) | Word{ToChannelBits<simd>(a)};
      std::memcpy(out, &word, sizeof word);
    } else {
      *out = Pixel{ToChannel<simd>(a), colour.red, colour.green, colour.blue};
    }
  }

#if LUMIVANE_KERNELS_HAVE_SSE2
  // The four channels as 16-bit lanes 0..3 in memory order (alpha, red, green, blue).
  static __m128i LoadWords(const Pixel& p) {
    if constexpr (sizeof(Channel) == 1) {
      std::int32_t bits;
      std::memcpy(&bits, &p, sizeof bits);
      return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), _mm_setzero_si128());
    } else {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p));
    }
  }

  // The four channels as float lanes, in the same order; exact.
  static __m128 LoadLanes(const Pixel& p) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(LoadWords(p), _mm_setzero_si128()));
  }

  // Each lane through ToChannel (the same maxps, minps and truncation), then one store of the pixel.
  static void StoreLanes(Pixel* out, __m128 lanes) {
    const __m128 low = _mm_max_ps(lanes, _mm_setzero_ps());
    const __m128 clamped = _mm_min_ps(low, _mm_set1_ps(kMaxFloat));
    const __m128i whole = _mm_cvttps_epi32(clamped);
    if constexpr (sizeof(Channel) == 1) {
      const __m128i words = _mm_packs_epi32(whole, whole);
      std::int32_t const bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
      std::memcpy(out, &bits, sizeof bits);
    } else {
      // 0..32768 does not fit a signed 16-bit pack: pack v - 32768, then flip the top bit back.
      const __m128i biased = _mm_sub_epi32(whole, _mm_set1_epi32(0x8000));
      const __m128i words = _mm_xor_si128(_mm_packs_epi32(biased, biased), _mm_set1_epi16(-0x8000));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), words);
    }
  }
#endif

  // The factor a channel is scaled by when the ray alpha a exceeds the brightening limit: a in units
  // of full scale (a single-precision division; exact for 32768).
  static constexpr float BrightenFactor(float a) { return a / kMaxFloat; }

  // A channel times an alpha, formed exactly in 32 bits (two uint16_t would promote to int), then
  // rounded once to float.
  static constexpr float ColourTerm(Channel c, Channel alpha) {
    return static_cast<float>(static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(alpha));
  }

#if LUMIVANE_KERNELS_HAVE_SSE2
  // (alpha, ColourTerm(red, alpha), ColourTerm(green, alpha), ColourTerm(blue, alpha)) in four lanes,
  // each as the scalar steps give it: the products exact in 32 bits (low and high halves from the
  // 16-bit multiplies), then rounded once to float, as high * 65536 + low, a sum of two exact floats.
  static __m128 SumTerms(const Pixel& s) {
    const __m128i words = LoadWords(s);
    const __m128i factors = _mm_insert_epi16(_mm_shufflelo_epi16(words, 0), 1, 0);  // 1, alpha, alpha, alpha
    const __m128i low = _mm_unpacklo_epi16(_mm_mullo_epi16(words, factors), _mm_setzero_si128());
    if constexpr (sizeof(Channel) == 1) {
      return _mm_cvtepi32_ps(low);  // 255 * 255 fits the low half
    } else {
      const __m128i high = _mm_unpacklo_epi16(_mm_mulhi_epu16(words, factors), _mm_setzero_si128());
      return _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(high), _mm_set1_ps(65536.0f)), _mm_cvtepi32_ps(low));
    }
  }
#endif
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

  template <KernelSimd = kKernelSimd>
  static constexpr float ToChannel(float v) {
    return v;
  }
  static constexpr float ToFloat(float c) { return c; }
  static float SampledAlpha(const Pixel& s) { return s.alpha; }
  static void Store(Pixel* out, float alpha, float red, float green, float blue) {
    *out = Pixel{alpha, red, green, blue};
  }
  // The colour channels of `colour` with another alpha; the SSE2 variant in one move.
  template <KernelSimd simd = kKernelSimd>
  static void StoreWithAlpha(Pixel* out, const Pixel& colour, float alpha) {
#if LUMIVANE_KERNELS_HAVE_SSE2
    if constexpr (simd == KernelSimd::kSse2) {
      StoreLanes(out, _mm_move_ss(LoadLanes(colour), _mm_set_ss(alpha)));
      return;
    }
#endif
    *out = Pixel{alpha, colour.red, colour.green, colour.blue};
  }
#if LUMIVANE_KERNELS_HAVE_SSE2
  static __m128 LoadLanes(const Pixel& p) { return _mm_loadu_ps(&p.alpha); }
  static void StoreLanes(Pixel* out, __m128 lanes) { _mm_storeu_ps(&out->alpha, lanes); }
  // (alpha, red * alpha, green * alpha, blue * alpha): the alpha lane is the sampled alpha itself,
  // untouched by arithmetic.
  static __m128 SumTerms(const Pixel& s) {
    const __m128 lanes = LoadLanes(s);
    return _mm_move_ss(_mm_mul_ps(lanes, _mm_set1_ps(s.alpha)), lanes);
  }
#endif
  static constexpr float BrightenFactor(float a) { return a; }
  static constexpr float ColourTerm(float c, float alpha) { return c * alpha; }
};

}  // namespace lumivane
