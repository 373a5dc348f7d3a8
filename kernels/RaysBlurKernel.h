// The motion-blurred ray kernel, one algorithm over the depth and the shape: blur_samples ray samples
// at evenly spaced moments of the shutter interval, averaged.
#pragma once

#include "host/interface/HostInterface.h"
#include "kernels/RayKernelParams.h"
#include "kernels/RaySample.h"
#include "kernels/ShutterSweep.h"

namespace lumivane {

// The alpha total T and the three colour sums of the blurred kernels, sample by sample. Scalar:
// four single-precision sums. SSE2: the same sums in four lanes, each term formed as the scalar
// step forms it (Depth::SumTerms), each lane added in the same order.
template <class Depth, KernelSimd simd>
struct ColourSums {
  float alpha_total = 0.0f;  // T
  float red_sum = 0.0f;
  float green_sum = 0.0f;
  float blue_sum = 0.0f;

  void Add(const typename Depth::Pixel& s) {
    alpha_total += Depth::ToFloat(s.alpha);
    red_sum += Depth::ColourTerm(s.red, s.alpha);
    green_sum += Depth::ColourTerm(s.green, s.alpha);
    blue_sum += Depth::ColourTerm(s.blue, s.alpha);
  }
  ColourSums Totals() const { return *this; }
};

#if LUMIVANE_KERNELS_HAVE_SSE2
template <class Depth>
struct ColourSums<Depth, KernelSimd::kSse2> {
  __m128 lanes = _mm_setzero_ps();  // T, then the red, green and blue sums

  void Add(const typename Depth::Pixel& s) { lanes = _mm_add_ps(lanes, Depth::SumTerms(s)); }
  ColourSums<Depth, KernelSimd::kScalar> Totals() const {
    alignas(16) float values[4];
    _mm_store_ps(values, lanes);
    return {values[0], values[1], values[2], values[3]};
  }
};
#endif

// Alpha is the mean ray alpha; a source colour is the alpha-weighted mean of the sampled colours.
// Every sub-sample is taken even after a failure; the result is the bitwise or of all sampler codes.
// `simd` picks the scalar or SSE2 variant of the sums and conversions; both give the same bits.
// One function on purpose: the sums are formed in the order the sub-samples are taken, and that
// order fixes every bit of the result.
// NOLINTBEGIN(readability-function-size)
template <class Depth, class Shape, KernelSimd simd = kKernelSimd>
inline PF_Err RaysBlurPixel(const RayKernelParams<Depth>& p, A_long x, A_long y, typename Depth::Pixel* out) {
  const float px = LayerPosition(x, p.out_origin_x, p.px_to_layer_x);
  const float py = LayerPosition(y, p.out_origin_y, p.px_to_layer_y);

  const ShutterSweep center_x = ShutterSweep::Between(p.center_x, p.end_center_x);
  const ShutterSweep center_y = ShutterSweep::Between(p.center_y, p.end_center_y);
  const ShutterSweep radius = ShutterSweep::Between(p.radius, p.end_radius);
  const ShutterSweep intensity = ShutterSweep::Between(p.intensity, p.end_intensity);
  const ShutterSweep softness = ShutterSweep::Between(p.softness, p.end_softness);
  typename Shape::Motion const motion = Shape::AcrossShutter(p);

  const float h = p.blur_step;
  float t = 0.0f;
  float weighted_alpha = 0.0f;  // S
  ColourSums<Depth, simd> sums;
  PF_Err err = PF_Err_NONE;

  for (A_long i = 0; i < p.blur_samples; ++i) {
    const float cx = center_x.At(t);
    const float cy = center_y.At(t);
    const float dx = px - cx;
    const float dy = py - cy;

    typename Depth::Pixel s;
    const RaySample sample =
        WarpAndSample<Depth, Shape, simd>(p, motion.At(t), dx, dy, cx, cy, radius.At(t), softness.At(t), s);
    err |= sample.err;

    const float w = intensity.At(t) * sample.warp;
    const float alpha = Depth::ToFloat(s.alpha);
    const float weighted = alpha * w;
    weighted_alpha += weighted;
    sums.Add(s);

    // Repeated addition, not i * h: the moments are defined this way.
    t = t + h;
  }

  const float mean_alpha = weighted_alpha * h;  // A
  const auto [alpha_total, red_sum, green_sum, blue_sum] = sums.Totals();

  constexpr auto to_channel = &Depth::template ToChannel<simd>;
  using Channel = typename Depth::Channel;
  Channel red, green, blue;
  if (p.color_from_source) {
    if (alpha_total == 0.0f) {
      red = green = blue = to_channel(0.0f);
    } else {
      float g = 1.0f / alpha_total;
      if (mean_alpha > p.brighten_limit) {
        const float k = Depth::BrightenFactor(mean_alpha);
        g = g * k;
      }
      red = to_channel(g * red_sum);
      green = to_channel(g * green_sum);
      blue = to_channel(g * blue_sum);
    }
  } else {
    red = p.color.red;
    green = p.color.green;
    blue = p.color.blue;
  }
  Depth::Store(out, to_channel(mean_alpha), red, green, blue);
  return err;
}
// NOLINTEND(readability-function-size)

}  // namespace lumivane
