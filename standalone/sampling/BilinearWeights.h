// The bilinear blend shared by the interior and edge paths of the sampler, so both give the same
// bits. See Samplers.h for the formula.
//
// The integer formula is evaluated as top = c00*wx0 + c10*wx1 and bottom = c01*wx0 + c11*wx1 first,
// then top*wy0 + bottom*wy1: the same integer sum, regrouped. Every term is an integer below 2^49,
// so double precision holds each product and sum exactly, and two lanes of doubles (SSE2) give the
// same bits as the 64-bit integer formula. The float blend is four lanes of the scalar steps.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/interface/HostInterface.h"

static_assert(sizeof(PF_PixelFloat) == 16 && sizeof(PF_Pixel16) == 8 && sizeof(PF_Pixel8) == 4);

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMIVANE_SAMPLER_SSE2 1
#else
#define LUMIVANE_SAMPLER_SSE2 0
#endif

namespace lumivane::standalone {

template <class Pixel> struct BilinearWeights;

// 8-bit and 16-bit: products of 17-bit weights, summed and rounded once in 64 bits.
template <class Pixel> struct IntegerBilinearWeights {
  std::uint32_t fx, fy;

  IntegerBilinearWeights(std::uint32_t fx_in, std::uint32_t fy_in) : fx(fx_in), fy(fy_in) {}

  template <class Channel> Channel BlendScalar(Channel c00, Channel c10, Channel c01, Channel c11) const {
    const std::uint64_t wx1 = fx, wx0 = 65536u - fx;
    const std::uint64_t wy1 = fy, wy0 = 65536u - fy;
    const std::uint64_t sum = std::uint64_t{c00} * (wx0 * wy0) + std::uint64_t{c10} * (wx1 * wy0) +
                              std::uint64_t{c01} * (wx0 * wy1) + std::uint64_t{c11} * (wx1 * wy1) +
                              (std::uint64_t{1} << 31);
    return static_cast<Channel>(sum >> 32);
  }

  void BlendScalar(const Pixel& p00, const Pixel& p10, const Pixel& p01, const Pixel& p11, Pixel* out) const {
    out->alpha = BlendScalar(p00.alpha, p10.alpha, p01.alpha, p11.alpha);
    out->red = BlendScalar(p00.red, p10.red, p01.red, p11.red);
    out->green = BlendScalar(p00.green, p10.green, p01.green, p11.green);
    out->blue = BlendScalar(p00.blue, p10.blue, p01.blue, p11.blue);
  }

#if LUMIVANE_SAMPLER_SSE2
  // Channels of one pixel as doubles: (alpha, red) and (green, blue).
  struct Lanes {
    __m128d ar, gb;
  };

  static __m128 Widen8(const Pixel& p) {
    std::int32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero));
  }

  static Lanes Widen16(const Pixel& p) {
    const __m128i c = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)), _mm_setzero_si128());
    return {_mm_cvtepi32_pd(c), _mm_cvtepi32_pd(_mm_shuffle_epi32(c, 0xEE))};
  }

  void Blend(const Pixel& p00, const Pixel& p10, const Pixel& p01, const Pixel& p11, Pixel* out) const {
    const __m128d wy0 = _mm_set1_pd(static_cast<double>(65536u - fy));
    const __m128d wy1 = _mm_set1_pd(static_cast<double>(fy));
    // Rows blended, as (alpha, red) and (green, blue) lanes of doubles.
    __m128d top_ar, top_gb, bottom_ar, bottom_gb;
    if constexpr (sizeof(Pixel) == 4) {
      // 8-bit: c * w < 2^24, so the row blends are exact in single precision, four channels at once.
      const __m128 wx0 = _mm_set1_ps(static_cast<float>(65536u - fx));
      const __m128 wx1 = _mm_set1_ps(static_cast<float>(fx));
      const __m128 top = _mm_add_ps(_mm_mul_ps(Widen8(p00), wx0), _mm_mul_ps(Widen8(p10), wx1));
      const __m128 bottom = _mm_add_ps(_mm_mul_ps(Widen8(p01), wx0), _mm_mul_ps(Widen8(p11), wx1));
      top_ar = _mm_cvtps_pd(top);
      top_gb = _mm_cvtps_pd(_mm_movehl_ps(top, top));
      bottom_ar = _mm_cvtps_pd(bottom);
      bottom_gb = _mm_cvtps_pd(_mm_movehl_ps(bottom, bottom));
    } else {
      const __m128d wx0 = _mm_set1_pd(static_cast<double>(65536u - fx));
      const __m128d wx1 = _mm_set1_pd(static_cast<double>(fx));
      const Lanes c00 = Widen16(p00), c10 = Widen16(p10), c01 = Widen16(p01), c11 = Widen16(p11);
      top_ar = _mm_add_pd(_mm_mul_pd(c00.ar, wx0), _mm_mul_pd(c10.ar, wx1));
      top_gb = _mm_add_pd(_mm_mul_pd(c00.gb, wx0), _mm_mul_pd(c10.gb, wx1));
      bottom_ar = _mm_add_pd(_mm_mul_pd(c01.ar, wx0), _mm_mul_pd(c11.ar, wx1));
      bottom_gb = _mm_add_pd(_mm_mul_pd(c01.gb, wx0), _mm_mul_pd(c11.gb, wx1));
    }
    const auto columns = [&](__m128d top, __m128d bottom) {
      const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(top, wy0), _mm_mul_pd(bottom, wy1)), _mm_set1_pd(0x1p31));
      // Non-negative and exact: truncating sum / 2^32 is the shift right by 32.
      return _mm_cvttpd_epi32(_mm_mul_pd(sum, _mm_set1_pd(0x1p-32)));
    };
    const __m128i channels = _mm_unpacklo_epi64(columns(top_ar, bottom_ar), columns(top_gb, bottom_gb));
    if constexpr (sizeof(Pixel) == 4) {
      const __m128i narrow = _mm_packus_epi16(_mm_packs_epi32(channels, channels), _mm_setzero_si128());
      const std::int32_t bits = _mm_cvtsi128_si32(narrow);
      std::memcpy(out, &bits, sizeof bits);
    } else {
      // 0..65535 into unsigned 16 bits: shift to the signed range, pack with saturation (exact), shift back.
      const __m128i bias32 = _mm_set1_epi32(32768);
      const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
      const __m128i narrow = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(channels, bias32), bias32), bias16);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), narrow);
    }
  }
#else
  void Blend(const Pixel& p00, const Pixel& p10, const Pixel& p01, const Pixel& p11, Pixel* out) const {
    BlendScalar(p00, p10, p01, p11, out);
  }
#endif
};

template <> struct BilinearWeights<PF_Pixel8> : IntegerBilinearWeights<PF_Pixel8> {
  using IntegerBilinearWeights::IntegerBilinearWeights;
};
template <> struct BilinearWeights<PF_Pixel16> : IntegerBilinearWeights<PF_Pixel16> {
  using IntegerBilinearWeights::IntegerBilinearWeights;
};

// Float: exact weights, rows first, then columns, each step rounded to single precision.
template <> struct BilinearWeights<PF_PixelFloat> {
  float wx0, wx1, wy0, wy1;

  BilinearWeights(std::uint32_t fx, std::uint32_t fy) {
    wx1 = static_cast<float>(fx) * 0x1p-16f;
    wx0 = 1.0f - wx1;
    wy1 = static_cast<float>(fy) * 0x1p-16f;
    wy0 = 1.0f - wy1;
  }

  float BlendScalar(float c00, float c10, float c01, float c11) const {
    const float top_left = c00 * wx0;
    const float top_right = c10 * wx1;
    const float top = top_left + top_right;
    const float bottom_left = c01 * wx0;
    const float bottom_right = c11 * wx1;
    const float bottom = bottom_left + bottom_right;
    const float upper = top * wy0;
    const float lower = bottom * wy1;
    return upper + lower;
  }

  void BlendScalar(const PF_PixelFloat& p00, const PF_PixelFloat& p10, const PF_PixelFloat& p01,
                   const PF_PixelFloat& p11, PF_PixelFloat* out) const {
    out->alpha = BlendScalar(p00.alpha, p10.alpha, p01.alpha, p11.alpha);
    out->red = BlendScalar(p00.red, p10.red, p01.red, p11.red);
    out->green = BlendScalar(p00.green, p10.green, p01.green, p11.green);
    out->blue = BlendScalar(p00.blue, p10.blue, p01.blue, p11.blue);
  }

#if LUMIVANE_SAMPLER_SSE2
  // The scalar steps in four lanes: each lane rounds exactly as the scalar code does.
  void Blend(const PF_PixelFloat& p00, const PF_PixelFloat& p10, const PF_PixelFloat& p01, const PF_PixelFloat& p11,
             PF_PixelFloat* out) const {
    const __m128 c00 = Load(p00), c10 = Load(p10), c01 = Load(p01), c11 = Load(p11);
    const __m128 x0 = _mm_set1_ps(wx0), x1 = _mm_set1_ps(wx1);
    const __m128 top = _mm_add_ps(_mm_mul_ps(c00, x0), _mm_mul_ps(c10, x1));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(c01, x0), _mm_mul_ps(c11, x1));
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(wy0)), _mm_mul_ps(bottom, _mm_set1_ps(wy1))));
    std::memcpy(out, lanes, sizeof lanes);
  }

  static __m128 Load(const PF_PixelFloat& p) {
    float lanes[4];
    std::memcpy(lanes, &p, sizeof lanes);
    return _mm_loadu_ps(lanes);
  }
#else
  void Blend(const PF_PixelFloat& p00, const PF_PixelFloat& p10, const PF_PixelFloat& p01, const PF_PixelFloat& p11,
             PF_PixelFloat* out) const {
    BlendScalar(p00, p10, p01, p11, out);
  }
#endif
};

}  // namespace lumivane::standalone
