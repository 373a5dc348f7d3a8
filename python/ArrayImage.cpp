#include "python/ArrayImage.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "cli/CliError.h"
#include "cli/ImageLimits.h"
#include "cli/LayerBands.h"
#include "cli/NonFinitePixels.h"
#include "cli/PixelSamples.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::python {
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

OIIO::TypeDesc TypeOf(SampleType type) {
  switch (type) {
    case SampleType::k8: return OIIO::TypeDesc::UINT8;
    case SampleType::k16: return OIIO::TypeDesc::UINT16;
    case SampleType::kFloat: return OIIO::TypeDesc::FLOAT;
  }
  return OIIO::TypeDesc::UNKNOWN;
}

bool ConvertChannels(const std::byte* band, const ArrayImage& image, int chbegin, int count, int width, int rows,
                     OIIO::TypeDesc type, void* data) {
  const OIIO::stride_t size = static_cast<OIIO::stride_t>(type.size());
  for (int c = 0; c < count; ++c) {
    const std::byte* source = band + static_cast<std::ptrdiff_t>(chbegin + c) * image.channel_stride;
    std::byte* target = static_cast<std::byte*>(data) + c * size;
    if (!OIIO::convert_image(1, width, rows, 1, source, TypeOf(image.type), image.column_stride, image.row_stride,
                             OIIO::AutoStride, target, type, size * count, size * count * width, OIIO::AutoStride)) {
      return false;
    }
  }
  return true;
}

template <class Sample, class Pixel>
void WriteRows(const HostWorld& world, cli::AlphaStorage alpha, Sample* samples, int threads) {
  const std::size_t width = static_cast<std::size_t>(world.width());
  standalone::ParallelFor(0, world.height(), threads, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      Sample* row = samples + static_cast<std::size_t>(y) * width * 4;
      cli::FileSamples(world.Row<Pixel>(static_cast<A_long>(y)), width, alpha, row);
      if constexpr (std::is_same_v<Sample, float>) {
        // As a float file is written: a sample beyond the float range the largest float, NaN 0.
        std::int64_t contained = 0;
        for (std::size_t i = 0; i < width * 4; ++i) row[i] = cli::ContainedFileSample(row[i], cli::kLargestFloat, contained);
      }
    }
  });
}

template <class Sample>
void WriteAtDepth(const HostWorld& world, cli::AlphaStorage alpha, void* samples, int threads) {
  Sample* out = static_cast<Sample*>(samples);
  switch (world.depth()) {
    case PixelDepth::k8: WriteRows<Sample, PF_Pixel8>(world, alpha, out, threads); return;
    case PixelDepth::k16: WriteRows<Sample, PF_Pixel16>(world, alpha, out, threads); return;
    case PixelDepth::kFloat: WriteRows<Sample, PF_PixelFloat>(world, alpha, out, threads); return;
  }
}

}  // namespace

std::size_t SampleSize(SampleType type) { return TypeOf(type).size(); }

PixelDepth NaturalDepth(SampleType type) {
  switch (type) {
    case SampleType::k8: return PixelDepth::k8;
    case SampleType::k16: return PixelDepth::k16;
    case SampleType::kFloat: return PixelDepth::kFloat;
  }
  return PixelDepth::k8;
}

void CheckArrayImage(const ArrayImage& image) {
  cli::CheckImageSize(image.width, image.height, "the image array");
  if (image.channels < 1 || image.channels > 4) {
    throw cli::CliError("the image array has " + std::to_string(image.channels) +
                        " channels; use 1 (grey), 3 (RGB) or 4 (RGBA) as its last axis");
  }
}

void ReadArrayIntoWorld(const ArrayImage& image, bool premultiplied, HostWorld& world, int threads) {
  const OIIO::TypeDesc source_type = TypeOf(image.type);
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  // The channels as a file's unnamed ones are taken: grey feeds red, green and blue; a second
  // channel or a fourth is alpha.
  cli::InputLayer layer;
  switch (image.channels) {
    case 1: layer.channels = {0, 0, 0, cli::kNoChannel}; break;
    case 2: layer.channels = {0, 0, 0, 1}; break;
    case 3: layer.channels = {0, 1, 2, cli::kNoChannel}; break;
    default: layer.channels = {0, 1, 2, 3}; break;
  }
  layer.premultiplied = premultiplied && (image.channels == 2 || image.channels == 4);
  layer.width = width;
  layer.height = height;
  // Channels side by side in each pixel: one conversion of the band; otherwise each channel on its
  // own, so that any strides (channels apart, negative, zero) are read.
  const bool packed_pixels = image.channel_stride == static_cast<std::ptrdiff_t>(source_type.size());
  const cli::BandReader read = [&](int top, int bottom, int chbegin, int chend, OIIO::TypeDesc type, void* data) {
    const int count = chend - chbegin;
    const OIIO::stride_t size = static_cast<OIIO::stride_t>(type.size());
    const std::byte* band = image.first + static_cast<std::ptrdiff_t>(top) * image.row_stride;
    const bool converted =
        packed_pixels
            ? OIIO::convert_image(count, width, bottom - top, 1, band + chbegin * image.channel_stride, source_type,
                                  image.column_stride, image.row_stride, OIIO::AutoStride, data, type, size * count,
                                  size * count * width, OIIO::AutoStride)
            : ConvertChannels(band, image, chbegin, count, width, bottom - top, type, data);
    if (!converted) throw cli::CliError(cli::ErrorKind::kInternal, "cannot convert the image array's samples");
  };
  // Bands of 16384 pixels or so: in the cache while they are converted, and many of them for the cores.
  const int rows_per_band = std::max(1, 16384 / std::max(width, 1));
  cli::ReadBandsIntoWorld(width, height, 1, layer, read, world, threads, rows_per_band);
  // As the command does for a float file: NaN and infinite samples and negative alphas become 0.
  cli::ContainLayerSamples(world);
}

void WriteWorldSamples(const HostWorld& world, SampleType type, cli::AlphaStorage alpha, void* samples,
                       int threads) {
  switch (type) {
    case SampleType::k8: WriteAtDepth<std::uint8_t>(world, alpha, samples, threads); return;
    case SampleType::k16: WriteAtDepth<std::uint16_t>(world, alpha, samples, threads); return;
    case SampleType::kFloat: WriteAtDepth<float>(world, alpha, samples, threads); return;
  }
}

}  // namespace lumivane::python
