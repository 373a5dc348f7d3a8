// A numpy array's pixels as the host sees them: a layer read from the array exactly as the command
// reads a file holding the same samples, and a rendered world written as the array the command's
// file would hold. Knows nothing of Python: the module hands it the array's pointer and strides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/OutputFormat.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::python {

enum class SampleType { k8, k16, kFloat };  // uint8, uint16 (0..65535), float32

// Rows, columns and channels of an array, each with its stride in bytes (any sign).
struct ArrayImage {
  const std::byte* first = nullptr;  // the sample at row 0, column 0, channel 0
  std::int64_t height = 0, width = 0, channels = 0;
  std::ptrdiff_t row_stride = 0, column_stride = 0, channel_stride = 0;
  SampleType type = SampleType::k8;
};

// Height x width x 4 samples of `type` in C order, as numpy lays out a new RGBA image.
ArrayImage PackedRgbaImage(const void* samples, std::int64_t height, std::int64_t width, SampleType type);

// The depth the command renders a file of these samples at without --depth.
standalone::PixelDepth NaturalDepth(SampleType type);

// Checks the size against the command's limits and the channel count (1 to 4). Throws CliError.
void CheckArrayImage(const ArrayImage& image);

// Reads the array into `world` (of the array's size): grey and RGB expanded and alpha handled as
// for a file, `premultiplied` colour divided by alpha, NaN and infinite floats contained, samples
// converted as the file reader converts them. Samples the world takes as they are (8-bit into
// 8-bit, 16-bit into 16-bit, float into float) are copied straight in, one pass in rows; other
// pairs go through the file reader's bands and the image library's conversions. On `threads`
// threads (0: all cores).
void ReadArrayIntoWorld(const ArrayImage& image, bool premultiplied, standalone::HostWorld& world, int threads);

// The world as height x width x 4 samples of `type` (red, green, blue, alpha), straight or
// premultiplied, converted as the command writes them to a file. Rows on `threads` threads.
void WriteWorldSamples(const standalone::HostWorld& world, SampleType type, cli::AlphaStorage alpha, void* samples,
                       int threads);

std::size_t SampleSize(SampleType type);

}  // namespace lumivane::python
