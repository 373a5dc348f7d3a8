// The steps every ray sample shares: the pixel's position in layer units, the warp factor, the warped
// sample position and the one sampler call.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

#include "host/interface/HostInterface.h"
#include "kernels/RayKernelParams.h"
#include "kernels/SamplePosition.h"

namespace lumivane {

// The kernels' results are fixed operation by operation in IEEE single precision; evaluating floats in
// a wider format would change them.
static_assert(std::numeric_limits<float>::is_iec559, "kernels need IEEE single precision");
static_assert(FLT_EVAL_METHOD == 0, "kernels need each float operation rounded to float");

// (pixel + origin) * scale; the integer sum is formed in 64 bits, where it cannot overflow.
inline float LayerPosition(A_long pixel, A_long origin, float scale) {
  std::int64_t const grid = static_cast<std::int64_t>(pixel) + static_cast<std::int64_t>(origin);
  const float grid_float = static_cast<float>(grid);
  return grid_float * scale;
}

struct RaySample {
  float warp;  // the warp factor f
  PF_Err err;  // the sampler's result
};

// Samples the source at centre + f * offset, where (dx, dy) is the pixel's offset from the centre
// (cx, cy). A failed sampler call leaves `s` transparent black whatever the sampler wrote, so its
// contribution is fixed: zero alpha, and zero colour where the colour comes from the source.
// The centre, radius and softness come by reference so that record fields are read where they are
// used, after the host's square root, instead of being held in the stack across that call.
template <class Depth, class Shape, KernelSimd simd>
inline RaySample WarpAndSample(const RayKernelParams<Depth>& p, const typename Shape::Geometry& geometry, float dx,
                               float dy, const float& cx, const float& cy, const float& radius, const float& softness,
                               typename Depth::Pixel& s) {
  const float f = Shape::WarpFactor(geometry, dx, dy, radius, softness);
  const float reach_x = f * dx;
  const float reach_y = f * dy;
  const float warped_x = reach_x + cx;
  const float warped_y = reach_y + cy;
  const float fixed_x = warped_x * p.layer_to_fixed_x;
  const float fixed_y = warped_y * p.layer_to_fixed_y;
  const PF_Fixed sx = ToSamplePosition<simd>(fixed_x, p.in_offset_x);
  const PF_Fixed sy = ToSamplePosition<simd>(fixed_y, p.in_offset_y);
  s = typename Depth::Pixel{};
  const PF_Err err = p.sample_fn(p.effect_ref, sx, sy, &p.sampling, &s);
  if (err != PF_Err_NONE) {
    s = typename Depth::Pixel{};
  }
  return {f, err};
}

}  // namespace lumivane
