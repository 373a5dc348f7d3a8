// The bilinear blend shared by the interior and edge paths of the sampler, so both give the same
// bits. See Samplers.h for the formula.
#pragma once

#include <cstdint>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

template <class Pixel> struct BilinearWeights;

// 8-bit and 16-bit: products of 17-bit weights, summed and rounded once in 64 bits.
template <class Pixel> struct IntegerBilinearWeights {
  std::uint64_t w00, w10, w01, w11;

  IntegerBilinearWeights(std::uint32_t fx, std::uint32_t fy) {
    const std::uint64_t wx1 = fx, wx0 = 65536u - fx;
    const std::uint64_t wy1 = fy, wy0 = 65536u - fy;
    w00 = wx0 * wy0;
    w10 = wx1 * wy0;
    w01 = wx0 * wy1;
    w11 = wx1 * wy1;
  }

  template <class Channel> Channel Blend(Channel c00, Channel c10, Channel c01, Channel c11) const {
    const std::uint64_t sum = std::uint64_t{c00} * w00 + std::uint64_t{c10} * w10 + std::uint64_t{c01} * w01 +
                              std::uint64_t{c11} * w11 + (std::uint64_t{1} << 31);
    return static_cast<Channel>(sum >> 32);
  }

  void Blend(const Pixel& p00, const Pixel& p10, const Pixel& p01, const Pixel& p11, Pixel* out) const {
    out->alpha = Blend(p00.alpha, p10.alpha, p01.alpha, p11.alpha);
    out->red = Blend(p00.red, p10.red, p01.red, p11.red);
    out->green = Blend(p00.green, p10.green, p01.green, p11.green);
    out->blue = Blend(p00.blue, p10.blue, p01.blue, p11.blue);
  }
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

  float Blend(float c00, float c10, float c01, float c11) const {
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

  void Blend(const PF_PixelFloat& p00, const PF_PixelFloat& p10, const PF_PixelFloat& p01, const PF_PixelFloat& p11,
             PF_PixelFloat* out) const {
    out->alpha = Blend(p00.alpha, p10.alpha, p01.alpha, p11.alpha);
    out->red = Blend(p00.red, p10.red, p01.red, p11.red);
    out->green = Blend(p00.green, p10.green, p01.green, p11.green);
    out->blue = Blend(p00.blue, p10.blue, p01.blue, p11.blue);
  }
};

}  // namespace lumivane::standalone
