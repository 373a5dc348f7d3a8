// Command-line values that become host settings: shutter degrees, pixel aspect, frame rate.
#pragma once

#include <string_view>

#include "host/interface/HostInterface.h"

namespace lumivane::cli {

// Degrees of a shutter angle or phase as a 16.16 fraction of a frame: round(deg / 360 x 65536).
// `what` names the flag in the error for a value outside [min_degrees, max_degrees].
PF_Fixed FrameFractionFromDegrees(double degrees, double min_degrees, double max_degrees, std::string_view what);

// "W/H" (or "W", meaning W/1) with positive whole numbers. Throws CliError.
PF_RationalScale ParsePixelAspect(std::string_view text);

// Frames per second, above 0 and at most 1000. Throws CliError.
double CheckFrameRate(double fps);

}  // namespace lumivane::cli
