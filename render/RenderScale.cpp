/*
 * Reduces the host's downsample and pixel-aspect ratios to plain factors. Later doubles are built
 * on earlier ones, so their order matters, and the float copies are rounded last.
 */
#include "render/RenderScale.h"

namespace lumivane {
namespace {

// Numerator signed, denominator unsigned, both widened before any arithmetic so that the mix
// never goes through unsigned 32-bit arithmetic.
double Numerator(const PF_RationalScale& r) { return static_cast<double>(r.num); }
double Denominator(const PF_RationalScale& r) { return static_cast<double>(r.den); }

}  // namespace

// The terms of all three ratios have to be nonzero, or a factor or its inverse is not finite.
RenderScale MakeRenderScale(const PF_InData& in_data) {
  RenderScale s{};
  s.inv_pixel_aspect = Denominator(in_data.pixel_aspect_ratio) / Numerator(in_data.pixel_aspect_ratio);
  // Only x carries the pixel shape: with aspect 2/1 and downsample 1/2, scale_x is 0.5 * 1 / 2 =
  // 0.25 and inv_scale_x is 4, while scale_y is 0.5.
  const double scaled_num_x = Numerator(in_data.downsample_x) * s.inv_pixel_aspect;
  s.scale_x = scaled_num_x / Denominator(in_data.downsample_x);
  s.scale_y = Numerator(in_data.downsample_y) / Denominator(in_data.downsample_y);
  s.inv_scale_x = 1.0 / s.scale_x;
  s.inv_scale_y = 1.0 / s.scale_y;
  s.fixed_scale_x = s.scale_x * 65536.0;
  s.fixed_scale_y = s.scale_y * 65536.0;

  s.inv_scale_x_f = static_cast<float>(s.inv_scale_x);
  s.inv_scale_y_f = static_cast<float>(s.inv_scale_y);
  s.scale_x_f = static_cast<float>(s.scale_x);
  s.scale_y_f = static_cast<float>(s.scale_y);
  s.fixed_scale_x_f = static_cast<float>(s.fixed_scale_x);
  s.fixed_scale_y_f = static_cast<float>(s.fixed_scale_y);
  return s;
}

}  // namespace lumivane
