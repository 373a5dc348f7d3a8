// The per-frame record the ray kernels read: filled once per frame, then shared read-only by every
// kernel call of that frame (its address is the iterator's reference value).
#pragma once

#include <type_traits>

#include "host/interface/HostInterface.h"
#include "kernels/DepthTraits.h"

namespace lumivane {

template <class Depth>
struct RayKernelParams {
  using Pixel = typename Depth::Pixel;

  Pixel color;                   // fixed ray colour; only red, green and blue are used
  PF_Boolean color_from_source;  // non-zero: colour from the sampled source pixel
  A_long blur_samples;           // sub-samples of the blurred kernels, 2..42 when they run
  float blur_step;               // 1 / blur_samples in single precision
  float brighten_limit;          // ray alpha above this brightens a source colour, channel units
  float px_to_layer_x;           // output pixel position to layer units
  float px_to_layer_y;
  float layer_to_fixed_x;  // layer units to 16.16 input buffer position
  float layer_to_fixed_y;
  float center_x;  // shutter-open values, layer units
  float center_y;
  float radius;
  float intensity;
  float softness;  // > 0: keeps the warp factor finite at the centre
  float u_dx;      // rotation of the square shape
  float v_dx;
  float u_dy;
  float v_dy;
  float end_center_x;  // shutter-close values, read by the blurred kernels only
  float end_center_y;
  float end_radius;
  float end_intensity;
  float end_softness;
  float end_u_dx;
  float end_v_dx;
  float end_u_dy;
  float end_v_dy;
  A_long out_origin_x;  // output buffer's first pixel in the layer's pixel grid
  A_long out_origin_y;
  PF_Fixed in_offset_x;  // 16.16: layer pixel grid to input buffer position
  PF_Fixed in_offset_y;
  PF_ProgPtr effect_ref;
  PF_SampPB sampling;  // passed by address to every sampler call
  PF_InData* in_data;  // the host's sqrt, for the round shape
  typename Depth::SampleFunc sample_fn;
};

using RayKernelParams8 = RayKernelParams<Depth8>;
using RayKernelParams16 = RayKernelParams<Depth16>;
using RayKernelParamsFloat = RayKernelParams<DepthFloat>;

// Filled by plain assignment and handed to the host as an opaque reference value.
static_assert(sizeof(PF_Boolean) == 1);
static_assert(std::is_trivially_copyable_v<RayKernelParams16> && std::is_standard_layout_v<RayKernelParams16>);

}  // namespace lumivane
