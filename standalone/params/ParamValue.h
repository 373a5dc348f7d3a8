// A parameter's value as the host's parameter store keeps it, in the host's own representation.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// Which member is meaningful follows the parameter's type:
//   FIX_SLIDER, ANGLE: fixed (16.16; degrees for an angle)
//   POINT:             x, y (16.16, in the layer's full-resolution pixels)
//   POPUP, CHECKBOX:   integer (popups count from 1)
//   COLOR:             color (8-bit) and, when has_float_color, float_color (what the colour-param
//                      suite hands out; otherwise it hands out color / 255)
struct ParamValue {
  PF_Fixed fixed = 0;
  PF_Fixed x = 0;
  PF_Fixed y = 0;
  A_long integer = 0;
  PF_Pixel8 color{};
  PF_PixelFloat float_color{};
  bool has_float_color = false;
};

// An 8-bit colour as float channels, each c / 255.
inline PF_PixelFloat FloatColorOf(const PF_Pixel8& c) {
  return {static_cast<float>(c.alpha) / 255.0f, static_cast<float>(c.red) / 255.0f,
          static_cast<float>(c.green) / 255.0f, static_cast<float>(c.blue) / 255.0f};
}

// The float colour a COLOR value stands for: its own float colour when it has one.
inline PF_PixelFloat FloatColorOf(const ParamValue& value) {
  return value.has_float_color ? value.float_color : FloatColorOf(value.color);
}

}  // namespace lumivane::standalone
