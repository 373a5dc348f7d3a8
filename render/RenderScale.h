// Factors between layer units (full resolution, square pixels) and the output's pixels, which may
// be downsampled and keep the layer's pixel shape.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

struct RenderScale {
  double inv_pixel_aspect;  // pixel height over pixel width
  double inv_scale_x;       // layer units per output pixel
  double inv_scale_y;
  double scale_x;  // output pixels per layer unit
  double scale_y;
  double fixed_scale_x;  // layer units to 16.16 fixed-point input positions
  double fixed_scale_y;

  // Single-precision copies, each rounded from its double.
  float inv_scale_x_f;
  float inv_scale_y_f;
  float scale_x_f;
  float scale_y_f;
  float fixed_scale_x_f;
  float fixed_scale_y_f;
};

RenderScale MakeRenderScale(const PF_InData& in_data);

}  // namespace lumivane
