// A rendered frame as the page draws it: 8-bit RGBA rows with straight alpha, the layout of a
// canvas's ImageData, so the page copies it in without decoding. Raw bytes beat an encoding here:
// on the loopback, moving a frame no larger than the page shows it costs less than encoding it
// would, and alpha survives.
#pragma once

#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

// The world at `scale` as the host's downsampling makes it at the world's depth (each pixel the
// box of world pixels it covers: alpha the mean, the colour weighted by alpha, transparent boxes
// black; 1/1 keeps every pixel as it is); then 16-bit channels are rounded to 8 bits, and float
// channels are scaled by 2^exposure_stops (a display setting only: values above 1 can be looked
// at), clamped and rounded.
std::string DisplayPixels(const standalone::HostWorld& world, double exposure_stops, PF_RationalScale scale = {1, 1});

}  // namespace lumivane::cli::preview
