// A rendered frame as the page draws it: 8-bit RGBA rows with straight alpha, the layout of a
// canvas's ImageData, so the page copies it in without decoding. Raw bytes beat JPEG here: on the
// loopback the transfer of a 1080p frame costs less than encoding it would, and alpha survives.
#pragma once

#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

// 16-bit channels are rounded to 8 bits; float channels are scaled by 2^exposure_stops first (a
// display setting only: values above 1 can be looked at), then clamped and rounded.
std::string DisplayPixels(const standalone::HostWorld& world, double exposure_stops);

}  // namespace lumivane::cli::preview
