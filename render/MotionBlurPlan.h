// How many sub-samples the shutter interval needs.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

inline constexpr A_long kMaxBlurSamples = 42;

// The squared travel in output pixels (the larger of centre travel and, for Square, the turn),
// weighted by 0.71, to a sample count: 42 above 1681, else floor(sqrt) + 1. A count below 2 means
// no blur. NaN-safe: a NaN weight gives 1. `sqrt` is the host's.
A_long BlurSampleCount(float squared_travel, double (*sqrt)(double));

// The squared travel: centre movement in output pixels, and for Square the turn, where ten
// degrees count like one pixel.
float SquaredTravel(float center_dx, float center_dy, bool square, double start_direction, double end_direction);

}  // namespace lumivane
