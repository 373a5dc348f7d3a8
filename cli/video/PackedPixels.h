// Pixels between the host's worlds and the packed RGB frames that libswscale converts from and to.
// An 8-bit world is ARGB in memory, as AV_PIX_FMT_ARGB; 16-bit and float worlds go through
// AV_PIX_FMT_RGBA64 (0..65535), with the command's file/host channel conversions.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "standalone/world/HostWorld.h"

namespace lumivane::cli::video {

// AV_PIX_FMT_ARGB for 8-bit worlds, AV_PIX_FMT_RGBA64 (native byte order) otherwise.
AVPixelFormat PackedFormatFor(standalone::PixelDepth depth);

// An ARGB or RGBA64 frame into a 16-bit or float world of the same size (8-bit samples widened
// exactly, as from an 8-bit image file).
void WorldFromPacked(const AVFrame& packed, standalone::HostWorld& world);

// The world into a packed frame of PackedFormatFor(world.depth()) and the same size. With
// `over_black`, colour is multiplied by alpha (laid over black) and alpha made opaque, for codecs
// that carry no alpha. Returns whether any pixel was less than opaque.
bool PackedFromWorld(const standalone::HostWorld& world, AVFrame& packed, bool over_black);

}  // namespace lumivane::cli::video
