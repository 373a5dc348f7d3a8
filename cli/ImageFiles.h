// Reading a layer from an image file and writing a rendered frame to one, through OpenImageIO.
//
// The host works with straight (unassociated) alpha. Files that store straight alpha (PNG, TIFF)
// are read and written unchanged; files that store premultiplied alpha (OpenEXR) are converted on
// the way in and out. Grey, grey + alpha and RGB files become ARGB with opaque alpha where none is
// stored.
#pragma once

#include <string>

#include "cli/NonFinitePixels.h"
#include "cli/OutputFormat.h"
#include "standalone/image/Image.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

struct ImageFileInfo {
  int width = 0;
  int height = 0;
  int channels = 0;
  // The file's channel depth as a host depth: 8 for 8-bit files, 16 for 16-bit, float for half,
  // float and anything wider. (16-bit files render at float by default; see RunRender.)
  standalone::PixelDepth natural_depth = standalone::PixelDepth::k8;
  std::string format_name;  // OpenImageIO's name of the reader ("openexr", "png", "FFmpeg", ...)
  int images = 1;           // images (parts, pages, frames) in the file; the layer is the first
  std::string first_image_name;  // its name, when the file gives one (a part of a multi-part EXR)
};

// Opens the file and checks its declared size (CheckImageSize) without reading pixels.
// Throws CliError for a missing, unreadable or unsupported file.
ImageFileInfo ProbeImageFile(const std::string& path);

// The file's first image as a world of straight-alpha pixels of `depth`. The file is read in
// bands of rows straight into the world's rows, so no second frame-sized buffer is held. A float
// layer's NaN and infinite samples and negative alphas become 0 (ContainLayerSamples), with a
// warning line, unless `nonfinite` keeps them.
standalone::HostWorld ReadLayerFile(const std::string& path, standalone::PixelDepth depth,
                                    NonFinite nonfinite = NonFinite::kContain);

// The same pixels as an image.
standalone::Image ReadImageFile(const std::string& path, standalone::PixelDepth depth);

// Writes the whole world to `path` in `format`, converting it a band of rows at a time; float
// samples beyond the file type's range are contained unless the format keeps them (the count is
// returned, for the caller to tell under the output's own name). Throws CliError.
ContainedSamples WriteWorldFile(const standalone::HostWorld& world, const std::string& path, const OutputFormat& format);

// The same for an image.
void WriteImageFile(const standalone::Image& image, const std::string& path, const OutputFormat& format);

}  // namespace lumivane::cli
