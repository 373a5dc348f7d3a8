// A layer's pixels read in bands of rows into a world, from any source that hands over rows of
// channels in the type asked for: an image file, or an array in memory (the Python module). Both
// go through the same channel choice, alpha handling, orientation and conversions, so the same
// samples give the same world.
#pragma once

#include <OpenImageIO/half.h>
#include <OpenImageIO/imageio.h>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "cli/InputLayer.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

// Fills `data` with rows [top, bottom) (counted from the top) and channels [chbegin, chend) of
// the source, converted to `type`, pixels and channels packed. Throws CliError on failure.
using BandReader = std::function<void(int top, int bottom, int chbegin, int chend, OIIO::TypeDesc type, void* data)>;

// Rows per band of a read or write: about a quarter of a million pixels, in whole multiples of
// `unit` (a tile's height, or 32 scanlines, which holds whole compressed chunks of most files),
// never more than the image.
int BandRows(int width, int height, int unit);

// Rows per band of pixels of `pixel_bytes` whose buffer stays under a megabyte (for buffers made
// band after band, or on several threads at once), in whole multiples of `unit`, never more than
// the image.
int SmallBandRows(int width, int height, int unit, std::size_t pixel_bytes);

// Reads a width x height source band by band into `world` (of the upright layer's size and the
// render depth): each band as red, green, blue, alpha samples from `layer`'s channels (0 for a
// missing colour, opaque for a missing alpha), unpremultiplied when the layer is premultiplied,
// converted to the world's depth and turned upright. Bands of BandRows(width, height, band_unit)
// rows (SmallBandRows when read on several threads), or `rows_per_band` when above 0; `threads` other than 1 reads
// bands at once (0: all cores), for a reader that may be called from several threads. Only two band-sized buffers per
// thread are held besides the world. `half_samples`: a source whose channels in use are all half
// floats is asked for half samples, which a float read widens itself (exactly). `contained_pixels`:
// when given, each pixel of a float world is contained as it is made (ContainLayerPixel), with no
// second pass over the world, and the pixels changed are counted there.
void ReadBandsIntoWorld(int width, int height, int band_unit, const InputLayer& layer, const BandReader& read,
                        standalone::HostWorld& world, int threads = 1, int rows_per_band = 0, bool half_samples = false,
                        std::int64_t* contained_pixels = nullptr);

}  // namespace lumivane::cli
