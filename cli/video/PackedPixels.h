// Pixels between the host's worlds and the packed RGB frames that libswscale converts from and to.
// An 8-bit world is ARGB in memory, as AV_PIX_FMT_ARGB, so libswscale reads and writes it in place
// (FrameOverWorld); 16-bit and float worlds go through AV_PIX_FMT_RGBA64 (0..65535), with the
// command's file/host channel conversions.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "cli/video/FfmpegObjects.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::video {

// AV_PIX_FMT_ARGB for 8-bit worlds, AV_PIX_FMT_RGBA64 (native byte order) otherwise.
AVPixelFormat PackedFormatFor(standalone::PixelDepth depth);

// A frame whose picture is the 8-bit world's own memory (its rows and row stride), for
// sws_scale_frame to convert into or out of without a packed copy. The frame does not own the
// pixels: the world must outlive it. Read-only when `writable` is false.
FramePtr FrameOverWorld(const standalone::HostWorld& world, bool writable);

// True when every pixel of the 8-bit world is opaque (alpha 255).
bool IsOpaque8(const standalone::HostWorld& world);

// An ARGB or RGBA64 frame into a 16-bit or float world of the same size (8-bit samples widened
// exactly, as from an 8-bit image file).
void WorldFromPacked(const AVFrame& packed, standalone::HostWorld& world);

// The world into a packed frame of PackedFormatFor(world.depth()) and the same size. With
// `over_black`, colour is multiplied by alpha (laid over black) and alpha made opaque, for codecs
// that carry no alpha. Returns whether any pixel was less than opaque.
bool PackedFromWorld(const standalone::HostWorld& world, AVFrame& packed, bool over_black);

}  // namespace lumivane::cli::video
