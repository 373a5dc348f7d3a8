// Rows of a packed RGBA array (red, green, blue and alpha side by side in each pixel, the pixels
// side by side: numpy's layout of an RGBA image) turned into the host world's alpha, red, green,
// blue pixels and back. A frame's two passes are one of these per row, so they are written to run
// at the speed of memory: with SSE2 where the host is built with it, one sample at a time
// otherwise and at the ends of rows, by the same rule.
#pragma once

#include <cstddef>

#include "host/interface/HostTypes.h"

namespace lumivane::python {

// Whether a pass writes a frame of this many bytes with streaming stores. A frame that may stay
// in the last-level cache is written with ordinary ones, for what reads it next (the render reads
// the layer, the caller the frame): at 1080p an 8-bit frame (8 MB) measured faster so. A larger
// one (a float frame, 33 MB) is evicted before it is read anyway, and streaming stores neither
// fetch its cache lines first nor leave them dirty for the next pass to write back.
constexpr bool StreamsFrame(std::size_t bytes) { return bytes > (std::size_t{16} << 20); }

// 8-bit samples into 8-bit pixels as they are. `row` is the world's (aligned to 16 bytes).
void ReadPacked8Row(const std::byte* rgba, std::size_t width, PF_Pixel8* row, bool stream);

// Float samples into float pixels: straight colour as it is, or `premultiplied` colour divided by
// its alpha where the alpha is above 0; then NaN and infinite samples and negative alphas 0, as
// the command contains a float file's layer. `row` is the world's (aligned to 16 bytes).
void ReadPackedFloatRow(const std::byte* rgba, std::size_t width, bool premultiplied, PF_PixelFloat* row, bool stream);

// 8-bit pixels as straight 8-bit samples.
void WriteStraight8Row(const PF_Pixel8* pixels, std::size_t width, std::byte* rgba, bool stream);

// Float pixels as float samples, straight or with the colour multiplied by alpha when
// `premultiplied`, contained as the command writes a float file: a sample beyond the float range
// the largest float with its sign, NaN 0. `rgba` aligned to a float.
void WriteFloatRow(const PF_PixelFloat* pixels, std::size_t width, bool premultiplied, float* rgba, bool stream);

}  // namespace lumivane::python
