// The single-sample ray kernel, one algorithm over the depth and the shape.
#pragma once

#include "host/interface/HostInterface.h"
#include "kernels/RayKernelParams.h"
#include "kernels/RaySample.h"

namespace lumivane {

// One output pixel from one sample: alpha = sampled alpha * f * intensity, colour from the sample
// (brightened above the limit) or the fixed colour. Returns the sampler's result.
template <class Depth, class Shape>
inline PF_Err RaysPixel(const RayKernelParams<Depth>& p, A_long x, A_long y, typename Depth::Pixel* out) {
  float const dx = LayerPosition(x, p.out_origin_x, p.px_to_layer_x) - p.center_x;
  float const dy = LayerPosition(y, p.out_origin_y, p.px_to_layer_y) - p.center_y;

  typename Depth::Pixel s;
  RaySample const sample =
      WarpAndSample<Depth, Shape>(p, Shape::AtShutterOpen(p), dx, dy, p.center_x, p.center_y, p.radius,
                                  p.softness, s);
  float const weighted = Depth::ToFloat(s.alpha) * sample.warp;
  float const a = weighted * p.intensity;

  using Channel = typename Depth::Channel;
  Channel red, green, blue;
  if (p.color_from_source) {
    if (a > p.brighten_limit) {
      float const k = Depth::BrightenFactor(a);
      red = Depth::ToChannel(Depth::ToFloat(s.red) * k);
      green = Depth::ToChannel(Depth::ToFloat(s.green) * k);
      blue = Depth::ToChannel(Depth::ToFloat(s.blue) * k);
    } else {
      red = s.red;
      green = s.green;
      blue = s.blue;
    }
  } else {
    red = p.color.red;
    green = p.color.green;
    blue = p.color.blue;
  }
  Depth::Store(out, Depth::ToChannel(a), red, green, blue);
  return sample.err;
}

}  // namespace lumivane
