// Values between keyframes, by parameter type.
#pragma once

#include "host/interface/HostInterface.h"
#include "standalone/params/ParamStore.h"

namespace lumivane::standalone {

// Nearest 16.16 value, saturated to the 32-bit range; NaN gives 0.
PF_Fixed RoundToFixed(double value);

// The value at `seconds`, from before <= seconds < after: linear for sliders, angles, each point
// coordinate and each colour channel; popups and checkboxes hold `before`.
ParamValue Interpolate(PF_ParamType type, const Keyframe& before, const Keyframe& after, double seconds);

}  // namespace lumivane::standalone
