#include "cli/ControlDescriptions.h"

namespace lumivane::cli {
namespace {

struct Description {
  A_long id;  // the control's stable identifier
  std::string_view text;
};

// A ray's alpha is the sampled alpha x the warp factor x Intensity / 100; the warp factor is the
// radius / (distance from the centre + the softness).
constexpr Description kDescriptions[] = {
    {1, "strength of the rays, in percent: a ray's alpha is the sampled alpha x the warp factor x Intensity/100"},
    {2, "the point the rays stream from, in layer pixels (X,Y) or percent of the layer's width and height (X%,Y%)"},
    {3, "reach of the rays, in percent of a thirty-second of the layer's diagonal (100: the diagonal / 32)"},
    {4, "eases the warp near the centre, in percent of the radius (larger: softer rays at the centre)"},
    {5, "round rays, or square rays turned by Direction"},
    {6, "turn of the square shape, in degrees (with shape=square only)"},
    {7, "on: the rays take the layer's colours; off: every ray is Color"},
    {10, "on: a ray's colour from the source brightens where its alpha passes full scale"},
    {8, "the colour of every ray when Color from Source is off; floats with a decimal point (1.0,0.5,0.0)"},
    {9, "how the layer is laid back over the rays: none (the rays alone), add, lighten or screen"},
};

}  // namespace

std::string_view ControlDescription(const standalone::HostParam& param) {
  for (const Description& d : kDescriptions) {
    if (d.id == param.definition.uu.id) return d.text;
  }
  return {};
}

}  // namespace lumivane::cli
