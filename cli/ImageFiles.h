// Reading a layer from an image file and writing a rendered frame to one, through OpenImageIO.
//
// The host works with straight (unassociated) alpha. Files that store straight alpha (PNG, TIFF)
// are read and written unchanged; files that store premultiplied alpha (OpenEXR) are converted on
// the way in and out. Channels are taken by name (InputLayer.h): grey feeds red, green and blue, a
// missing colour channel reads as 0 and a missing alpha as opaque. Oriented photos are turned
// upright on reading, and written upright.
#pragma once

#include <string>

#include "cli/CarriedHeader.h"
#include "cli/InputLayer.h"
#include "cli/NonFinitePixels.h"
#include "cli/OutputFormat.h"
#include "standalone/image/Image.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

struct ImageFileInfo {
  int width = 0;  // of the first part's data window, turned upright
  int height = 0;
  int channels = 0;
  // The file's channel depth as a host depth: 8 for 8-bit files, 16 for 16-bit, float for half,
  // float and anything wider. (16-bit files render at float by default; see RunRender.)
  standalone::PixelDepth natural_depth = standalone::PixelDepth::k8;
  std::string format_name;       // OpenImageIO's name of the reader ("openexr", "png", "FFmpeg", ...)
  int images = 1;                // images (parts, pages, frames) in the file; the layer is the first
  std::string first_image_name;  // its name, when the file gives one (a part of a multi-part EXR)
};

// Opens the file and checks its declared size (CheckImageSize) without reading pixels.
// Throws CliError for a missing, unreadable or unsupported file.
ImageFileInfo ProbeImageFile(const std::string& path);

// A file's layer and what the file says about itself.
struct LayerFile {
  // Straight-alpha pixels of the data window, upright; the layer's pixel grid starts at the data
  // window's corner.
  standalone::HostWorld world;
  CarriedHeader header;  // this file's own windows and metadata
};

// Reads `layer` (chosen from this file's header, or from the first file of a sequence) as pixels
// of `depth`. The file is read in bands of rows straight into the world's rows, so no second
// frame-sized buffer is held (an OpenEXR file's bands on every core). Throws CliError for an unreadable file, and for
// one whose part, channel names or orientation are not those `layer` was chosen from. A float layer's NaN and infinite
// samples and negative alphas become 0 as they are read (ContainLayerPixel), with a warning line,
// unless `nonfinite` keeps them. `reusable`: a world of an earlier layer, whose memory is reused when it has the
// layer's size and depth.
LayerFile ReadLayer(const std::string& path, const InputLayer& layer, standalone::PixelDepth depth,
                    NonFinite nonfinite = NonFinite::kContain, standalone::HostWorld reusable = {});

// The layer ChooseInputLayer(path) takes, as a world.
standalone::HostWorld ReadLayerFile(const std::string& path, standalone::PixelDepth depth,
                                    NonFinite nonfinite = NonFinite::kContain);

// The same pixels as an image.
standalone::Image ReadImageFile(const std::string& path, standalone::PixelDepth depth);

// Writes the whole world to `path` in `format`, converting it a band of rows at a time, with
// `header` as far as the format holds it, upright (orientation 1); float samples beyond the file
// type's range are contained unless the format keeps them (the count is returned, for the caller
// to tell under the output's own name). Throws CliError.
ContainedSamples WriteWorldFile(const standalone::HostWorld& world, const std::string& path, const OutputFormat& format,
                                const CarriedHeader& header = {});

// The same for an image.
void WriteImageFile(const standalone::Image& image, const std::string& path, const OutputFormat& format);

}  // namespace lumivane::cli
