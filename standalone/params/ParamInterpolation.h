// Values between keyframes, by parameter type.
#pragma once

#include "host/interface/HostInterface.h"
#include "standalone/params/FixedPoint.h"
#include "standalone/params/ParamStore.h"

namespace lumivane::standalone {

// The value at `seconds`, from before <= seconds < after: linear for sliders, angles, each point
// coordinate and each colour channel; popups and checkboxes hold `before`.
ParamValue Interpolate(PF_ParamType type, const Keyframe& before, const Keyframe& after, double seconds);

}  // namespace lumivane::standalone
