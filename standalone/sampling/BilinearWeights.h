// The bilinear blend shared by the interior and edge paths of the sampler, so both give the same
// bits. See Samplers.h for the formula. Each depth has its variants side by side, BlendScalar,
// BlendSse2 and (8-bit and 16-bit) BlendSse41, all giving the same bits; Blend<level> picks one.
//
// The integer formula is evaluated as top = c00*wx0 + c10*wx1 and bottom = c01*wx0 + c11*wx1 first,
// then top*wy0 + bottom*wy1: the same integer sum, regrouped, so the SSE2 integer lanes give the
// same bits as the 64-bit scalar formula. The float blend is four lanes of the scalar steps.
// Blend reads two adjacent pixels from each of two rows: top[0], top[1], bottom[0], bottom[1].
#pragma once

#include <cstdint>
#include <cstring>

#include "host/interface/HostInterface.h"

static_assert(sizeof(PF_PixelFloat) == 16 && sizeof(PF_Pixel16) == 8 && sizeof(PF_Pixel8) == 4);

#include "standalone/world/HostSse2.h"
#include "standalone/world/SimdLevel.h"

#if LUMIVANE_HOST_SSE2
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

namespace lumivane::standalone {

template <class Pixel>
struct BilinearWeights;

// The blend of one channel applied to all four channels of a 2x2 neighbourhood; Weights supplies
// BlendChannel for one channel, BlendSse2 and, where it has one, BlendSse41.
template <class Weights, class Pixel>
struct ChannelwiseBlend {
  void BlendScalar(const Pixel* top, const Pixel* bottom, Pixel* out) const {
    const Weights& w = static_cast<const Weights&>(*this);
    out->alpha = w.BlendChannel(top[0].alpha, top[1].alpha, bottom[0].alpha, bottom[1].alpha);
    out->red = w.BlendChannel(top[0].red, top[1].red, bottom[0].red, bottom[1].red);
    out->green = w.BlendChannel(top[0].green, top[1].green, bottom[0].green, bottom[1].green);
    out->blue = w.BlendChannel(top[0].blue, top[1].blue, bottom[0].blue, bottom[1].blue);
  }

  // The SSE2 blend at every level above scalar, but the SSE4.1 one where Weights has it (the
  // integer blends). That one is compiled for its target alone, so its caller must be too: the
  // sampler's SSE4.1 callbacks are.
  template <SimdLevel level>
  void Blend(const Pixel* top, const Pixel* bottom, Pixel* out) const {
#if LUMIVANE_HOST_SSE2
    const Weights& w = static_cast<const Weights&>(*this);
    if constexpr (level == SimdLevel::kSse41 && requires { w.BlendSse41(top, bottom, out); }) {
      w.BlendSse41(top, bottom, out);
      return;
    } else if constexpr (level != SimdLevel::kScalar) {
      w.BlendSse2(top, bottom, out);
      return;
    }
#endif
    BlendScalar(top, bottom, out);
  }
};

// 8-bit and 16-bit: products of 17-bit weights, summed and rounded once in 64 bits.
template <class Pixel>
struct IntegerBilinearWeights : ChannelwiseBlend<BilinearWeights<Pixel>, Pixel> {
  std::uint32_t fx, fy;

  IntegerBilinearWeights(std::uint32_t fx_in, std::uint32_t fy_in) : fx(fx_in), fy(fy_in) {}

  template <class Channel>
  Channel BlendChannel(Channel c00, Channel c10, Channel c01, Channel c11) const {
    const std::uint64_t wx1 = fx, wx0 = 65536u - fx;
    const std::uint64_t wy1 = fy, wy0 = 65536u - fy;
    const std::uint64_t sum = std::uint64_t{c00} * (wx0 * wy0) + std::uint64_t{c10} * (wx1 * wy0) +
                              std::uint64_t{c01} * (wx0 * wy1) + std::uint64_t{c11} * (wx1 * wy1) +
                              (std::uint64_t{1} << 31);
    return static_cast<Channel>(sum >> 32);
  }

  using ChannelwiseBlend<BilinearWeights<Pixel>, Pixel>::BlendScalar;

#if LUMIVANE_HOST_SSE2
  // Integer lanes for 16-bit pixels (8-bit pixels have their own blend below). Rows:
  // h = c0*wx0 + c1*wx1 = c0*65536 - c0*fx + c1*fx, at most 65535 * 65536, so it is exact in 32-bit
  // lanes computed modulo 2^32 (16x16-bit products from mullo and mulhi). Columns:
  // h_top*wy0 + h_bottom*wy1 + 2^31 below 2^48 in 64-bit lanes (_mm_mul_epu32), the result in bits
  // 32..47.
  void BlendSse2(const Pixel* top, const Pixel* bottom, Pixel* out) const {
    static_assert(sizeof(Pixel) == 8, "16-bit pixels only");
    const __m128i zero = _mm_setzero_si128();
    // c0 = (c00, c01) and c1 = (c10, c11), channels as 16-bit lanes.
    const __m128i top_pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i bottom_pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    const __m128i c0 = _mm_unpacklo_epi64(top_pair, bottom_pair);
    const __m128i c1 = _mm_unpackhi_epi64(top_pair, bottom_pair);
    const __m128i fx16 = _mm_set1_epi16(static_cast<short>(fx));
    const __m128i c0_low = _mm_mullo_epi16(c0, fx16), c0_high = _mm_mulhi_epu16(c0, fx16);
    const __m128i c1_low = _mm_mullo_epi16(c1, fx16), c1_high = _mm_mulhi_epu16(c1, fx16);
    const __m128i h_top =
        _mm_add_epi32(_mm_sub_epi32(_mm_unpacklo_epi16(zero, c0), _mm_unpacklo_epi16(c0_low, c0_high)),
                      _mm_unpacklo_epi16(c1_low, c1_high));
    const __m128i h_bottom =
        _mm_add_epi32(_mm_sub_epi32(_mm_unpackhi_epi16(zero, c0), _mm_unpackhi_epi16(c0_low, c0_high)),
                      _mm_unpackhi_epi16(c1_low, c1_high));
    Columns16Sse2(h_top, h_bottom, out);
  }

  // The rows of both depths with SSE4.1's widening loads and 32-bit multiplies,
  //   h = c0*65536 + (c1 - c0)*fx          (modulo 2^32, exact: every row value is below 2^32),
  // each channel in a 32-bit lane; each depth's BlendSse41 forms its columns from them.
  [[gnu::target("sse4.1")]] void RowsSse41(const Pixel* top, const Pixel* bottom, __m128i& h_top,
                                           __m128i& h_bottom) const {
    using Lanes = BilinearWeights<Pixel>;
    const __m128i c00 = Lanes::LoadChannelLanesSse41(top), c10 = Lanes::LoadChannelLanesSse41(top + 1);
    const __m128i c01 = Lanes::LoadChannelLanesSse41(bottom), c11 = Lanes::LoadChannelLanesSse41(bottom + 1);
    const __m128i fx32 = _mm_set1_epi32(static_cast<int>(fx));
    h_top = _mm_add_epi32(_mm_slli_epi32(c00, 16), _mm_mullo_epi32(_mm_sub_epi32(c10, c00), fx32));
    h_bottom = _mm_add_epi32(_mm_slli_epi32(c01, 16), _mm_mullo_epi32(_mm_sub_epi32(c11, c01), fx32));
  }

  // The columns from the rows h_top and h_bottom (32-bit lanes, below 2^32) into a 16-bit pixel.
  void Columns16Sse2(__m128i h_top, __m128i h_bottom, Pixel* out) const {
    const __m128i wy0 = _mm_set1_epi32(static_cast<int>(65536u - fy));
    const __m128i wy1 = _mm_set1_epi32(static_cast<int>(fy));
    const __m128i half = _mm_set1_epi64x(std::int64_t{1} << 31);
    // Channels 0 and 2 (even lanes), then 1 and 3 (odd lanes).
    const __m128i even = _mm_add_epi64(_mm_add_epi64(_mm_mul_epu32(h_top, wy0), _mm_mul_epu32(h_bottom, wy1)), half);
    const __m128i odd = _mm_add_epi64(
        _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(h_top, 32), wy0), _mm_mul_epu32(_mm_srli_epi64(h_bottom, 32), wy1)),
        half);
    // 16-bit words (ch0, ch1, 0, 0, ch2, ch3, 0, 0), then (ch0, ch1, ch2, ch3) in the low half.
    const __m128i words =
        _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(_mm_srli_epi64(odd, 16), _mm_set1_epi64x(0xFFFF0000)));
    const __m128i channels = _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), channels);
  }
#endif
};

template <>
struct BilinearWeights<PF_Pixel8> : IntegerBilinearWeights<PF_Pixel8> {
  using IntegerBilinearWeights::IntegerBilinearWeights;

#if LUMIVANE_HOST_SSE2
  // The same integer result from 16-bit multiply-adds, which 8-bit channels allow: every partial
  // value stays below 2^25. With c0, c1 the left and right neighbours of a row,
  //   h = c0*wx0 + c1*wx1 = (c1 - c0)*(fx - 32768) + 2*(c0 + c1)*16384   (pmaddwd, exact);
  // then, with d = h_bottom - h_top, the sum is h_top*2^16 + d*fy + 2^31, so
  //   out = sum >> 32 = (h_top + 2^15 + ((d*fy) >> 16)) >> 16           (floor of a floor);
  // and with d = dh*2^16 + dl (dl its low 16 bits, unsigned),
  //   (d*fy) >> 16 = dh*(fy - 32768) + dh*32768 + ((dl*fy) >> 16)        (pmaddwd, shifts, pmulhuw).
  void BlendSse2(const PF_Pixel8* top, const PF_Pixel8* bottom, PF_Pixel8* out) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top_pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    const __m128i bottom_pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom));
    const __m128i corners = _mm_unpacklo_epi32(top_pair, bottom_pair);  // c00 c01 c10 c11
    const __m128i left = _mm_unpacklo_epi8(corners, zero);              // c00, c01 as 16-bit lanes
    const __m128i right = _mm_unpackhi_epi8(corners, zero);             // c10, c11
    const __m128i difference = _mm_sub_epi16(right, left);
    const __m128i sum = _mm_add_epi16(right, left);
    const __m128i twice_sum = _mm_add_epi16(sum, sum);
    const __m128i row_weights = _mm_set1_epi32(static_cast<int>((fx - 0x8000u) & 0xFFFFu) | (0x4000 << 16));
    const __m128i h_top = _mm_madd_epi16(_mm_unpacklo_epi16(difference, twice_sum), row_weights);
    const __m128i h_bottom = _mm_madd_epi16(_mm_unpackhi_epi16(difference, twice_sum), row_weights);

    const __m128i channels = _mm_srli_epi32(ColumnsFloor16(h_top, h_bottom), 16);
    const __m128i words = _mm_packs_epi32(channels, channels);
    const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bits, sizeof bits);
  }

  // The columns from the rows h_top and h_bottom (32-bit lanes, each below 2^24): the channel in
  // bits 16..23 of each lane, bits 24..31 zero (see BlendSse2).
  __m128i ColumnsFloor16(__m128i h_top, __m128i h_bottom) const {
    const __m128i d = _mm_sub_epi32(h_bottom, h_top);
    const __m128i low_product = _mm_mulhi_epu16(d, _mm_set1_epi32(static_cast<int>(fy)));  // (dl*fy) >> 16
    const __m128i high_product = _mm_madd_epi16(d, _mm_set1_epi32(static_cast<int>((fy - 0x8000u) << 16)));
    const __m128i high_rest = _mm_slli_epi32(_mm_srai_epi32(d, 16), 15);  // dh*32768
    return _mm_add_epi32(_mm_add_epi32(h_top, _mm_set1_epi32(0x8000)),
                         _mm_add_epi32(_mm_add_epi32(high_product, high_rest), low_product));
  }

  // The same sums with SSE4.1's byte-to-lane loads and 32-bit multiplies: the rows from RowsSse41
  // (here |c1 - c0| * fx < 2^24 and h < 2^24), the columns exactly as BlendSse2 forms them, and the channel
  // (bits 16..23 of each lane, the rest of the lane 0) gathered by one byte shuffle. Fewer and shorter steps than the
  // 16-bit multiply-adds: the blend lies on the path from a sample position to the ray pixel.
  [[gnu::target("sse4.1,ssse3")]] void BlendSse41(const PF_Pixel8* top, const PF_Pixel8* bottom, PF_Pixel8* out) const {
    __m128i h_top, h_bottom;
    RowsSse41(top, bottom, h_top, h_bottom);

    const __m128i channels = _mm_shuffle_epi8(
        ColumnsFloor16(h_top, h_bottom), _mm_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const std::int32_t bits = _mm_cvtsi128_si32(channels);
    std::memcpy(out, &bits, sizeof bits);
  }

  // A pixel's four channels as 32-bit lanes, in memory order.
  [[gnu::target("sse4.1")]] static __m128i LoadChannelLanesSse41(const PF_Pixel8* p) {
    std::int32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bits));
  }
#endif
};
template <>
struct BilinearWeights<PF_Pixel16> : IntegerBilinearWeights<PF_Pixel16> {
  using IntegerBilinearWeights::IntegerBilinearWeights;

#if LUMIVANE_HOST_SSE2
  // The rows from RowsSse41 (word-to-lane loads and 32-bit multiplies) instead of 16-bit halves of
  // the products put together; the columns as BlendSse2 forms them.
  [[gnu::target("sse4.1")]] void BlendSse41(const PF_Pixel16* top, const PF_Pixel16* bottom, PF_Pixel16* out) const {
    __m128i h_top, h_bottom;
    RowsSse41(top, bottom, h_top, h_bottom);
    Columns16Sse2(h_top, h_bottom, out);
  }

  // A pixel's four channels as 32-bit lanes, in memory order.
  [[gnu::target("sse4.1")]] static __m128i LoadChannelLanesSse41(const PF_Pixel16* p) {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
#endif
};

// Float: exact weights, rows first, then columns, each step rounded to single precision.
template <>
struct BilinearWeights<PF_PixelFloat> : ChannelwiseBlend<BilinearWeights<PF_PixelFloat>, PF_PixelFloat> {
  float wx0, wx1, wy0, wy1;

  BilinearWeights(std::uint32_t fx, std::uint32_t fy) {
    wx1 = static_cast<float>(fx) * 0x1p-16f;
    wx0 = 1.0f - wx1;
    wy1 = static_cast<float>(fy) * 0x1p-16f;
    wy0 = 1.0f - wy1;
  }

  float BlendChannel(float c00, float c10, float c01, float c11) const {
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

#if LUMIVANE_HOST_SSE2
  // The scalar steps in four lanes: each lane rounds exactly as the scalar code does.
  void BlendSse2(const PF_PixelFloat* top, const PF_PixelFloat* bottom, PF_PixelFloat* out) const {
    const __m128 c00 = Load(top), c10 = Load(top + 1), c01 = Load(bottom), c11 = Load(bottom + 1);
    const __m128 x0 = _mm_set1_ps(wx0), x1 = _mm_set1_ps(wx1);
    const __m128 upper = _mm_add_ps(_mm_mul_ps(c00, x0), _mm_mul_ps(c10, x1));
    const __m128 lower = _mm_add_ps(_mm_mul_ps(c01, x0), _mm_mul_ps(c11, x1));
    _mm_storeu_ps(&out->alpha, _mm_add_ps(_mm_mul_ps(upper, _mm_set1_ps(wy0)), _mm_mul_ps(lower, _mm_set1_ps(wy1))));
  }

  // Channels in memory order: alpha, red, green, blue.
  static __m128 Load(const PF_PixelFloat* p) { return _mm_loadu_ps(&p->alpha); }
#endif
};

}  // namespace lumivane::standalone
