// A rendered frame as the page draws it: 8-bit RGBA rows with straight alpha, the layout of a
// canvas's ImageData, so the page copies it in without decoding. Raw bytes beat an encoding here:
// on the loopback, moving a frame no larger than the page shows it costs less than encoding it
// would, and alpha survives.
#pragma once

#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

// Each `reduction` x `reduction` box of the world (partial boxes at the right and bottom edges)
// becomes one pixel as the host's downsampling makes it at the world's depth (alpha the mean, the
// colour weighted by alpha, transparent boxes black); then 16-bit channels are rounded to 8 bits, and float channels
// are scaled by 2^exposure_stops (a display setting only: values above 1 can be looked at), clamped and rounded.
// reduction 1: every pixel as it is.
std::string DisplayPixels(const standalone::HostWorld& world, double exposure_stops, int reduction = 1);

}  // namespace lumivane::cli::preview
