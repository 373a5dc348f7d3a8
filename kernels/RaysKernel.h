// The single-sample ray kernel, one algorithm over the depth and the shape.
#pragma once

#include "host/interface/HostInterface.h"
#include "kernels/RayKernelParams.h"
#include "kernels/RaySample.h"

namespace lumivane {

// Alpha a, and the sampled colour, each channel times the brightening factor when a exceeds the
// limit. Rays brighten near the centre, in whole regions, so the branch predicts well; the common
// case only replaces the alpha.
template <class Depth, KernelSimd simd>
inline void StoreSourceColoured(typename Depth::Pixel* out, const typename Depth::Pixel& s, float a,
                                float brighten_limit) {
  if (!(a > brighten_limit)) {
    Depth::template StoreWithAlpha<simd>(out, s, a);
    return;
  }
  const float k = Depth::BrightenFactor(a);
#if LUMIVANE_KERNELS_HAVE_SSE2
  if constexpr (simd == KernelSimd::kSse2) {
    // The three colour channels at once, each lane rounded as its scalar step is, and the alpha in
    // the first lane through the same conversion.
    const __m128 scaled = _mm_mul_ps(Depth::LoadLanes(s), _mm_set1_ps(k));
    Depth::StoreLanes(out, _mm_move_ss(scaled, _mm_set_ss(a)));
    return;
  }
#endif
  constexpr auto to_channel = &Depth::template ToChannel<simd>;
  Depth::Store(out, to_channel(a), to_channel(Depth::ToFloat(s.red) * k), to_channel(Depth::ToFloat(s.green) * k),
               to_channel(Depth::ToFloat(s.blue) * k));
}

// One output pixel from one sample: alpha = sampled alpha * f * intensity, colour from the sample
// (brightened above the limit) or the fixed colour. Returns the sampler's result. `simd` picks the
// scalar or SSE2 variant of the conversions; both give the same bits.
template <class Depth, class Shape, KernelSimd simd = kKernelSimd>
inline PF_Err RaysPixel(const RayKernelParams<Depth>& p, A_long x, A_long y, typename Depth::Pixel* out) {
  const float dx = LayerPosition(x, p.out_origin_x, p.px_to_layer_x) - p.center_x;
  const float dy = LayerPosition(y, p.out_origin_y, p.px_to_layer_y) - p.center_y;

  typename Depth::Pixel s;
  const RaySample sample = WarpAndSample<Depth, Shape, simd>(p, Shape::AtShutterOpen(p), dx, dy, p.center_x, p.center_y,
                                                             p.radius, p.softness, s);
  const float weighted = Depth::SampledAlpha(s) * sample.warp;
  const float a = weighted * p.intensity;

  if (p.color_from_source) {
    StoreSourceColoured<Depth, simd>(out, s, a, p.brighten_limit);
  } else {
    // The fixed colour's own alpha is never used: replacing it takes one load and one store.
    Depth::template StoreWithAlpha<simd>(out, p.color, a);
  }
  return sample.err;
}

}  // namespace lumivane
