#include "python/ArrayImage.h"

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "cli/ChannelConversion.h"
#include "cli/CliError.h"
#include "cli/ImageLimits.h"
#include "cli/LayerBands.h"
#include "cli/NonFinitePixels.h"
#include "cli/PixelSamples.h"
#include "python/PackedRows.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::python {
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

OIIO::TypeDesc TypeOf(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return OIIO::TypeDesc::UINT8;
    case SampleType::k16:
      return OIIO::TypeDesc::UINT16;
    case SampleType::kFloat:
      return OIIO::TypeDesc::FLOAT;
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

// The array's channels feeding red, green, blue and alpha, as a file's unnamed channels are taken:
// grey feeds red, green and blue; a second channel or a fourth is alpha.
std::array<int, 4> LayerChannels(std::int64_t channels) {
  switch (channels) {
    case 1:
      return {0, 0, 0, cli::kNoChannel};
    case 2:
      return {0, 0, 0, 1};
    case 3:
      return {0, 1, 2, cli::kNoChannel};
    default:
      return {0, 1, 2, 3};
  }
}

// Whether the samples go into the world with no conversion by the image library: 8-bit into an
// 8-bit world and 16-bit into a 16-bit one as the file reader takes them, float into float (also
// unpremultiplied, which the reader does in float). Other pairs go through the file reader's bands.
bool ReadsDirectly(SampleType type, bool unpremultiply, PixelDepth depth) {
  switch (type) {
    case SampleType::k8:
      return depth == PixelDepth::k8 && !unpremultiply;
    case SampleType::k16:
      return depth == PixelDepth::k16 && !unpremultiply;
    case SampleType::kFloat:
      return depth == PixelDepth::kFloat;
  }
  return false;
}

// A sample at any address: arrays need not be aligned.
template <class Sample>
Sample SampleAt(const std::byte* at) {
  Sample value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// One row of the array into a row of the world. kPacked: red, green, blue and alpha side by side
// in each pixel, the layout numpy gives an RGBA image, written out so the compiler sees the layout.
template <bool kPacked, class Sample, class Pixel, class Convert>
void CopyRow(const std::byte* source, const ArrayImage& image, const std::array<std::ptrdiff_t, 4>& offsets,
             bool has_alpha, Sample opaque, bool unpremultiply, Pixel* row, Convert convert) {
  constexpr std::ptrdiff_t kSize = sizeof(Sample);
  const std::ptrdiff_t column_stride = kPacked ? 4 * kSize : image.column_stride;
  for (std::int64_t x = 0; x < image.width; ++x, source += column_stride) {
    Sample red = SampleAt<Sample>(source + (kPacked ? 0 : offsets[0]));
    Sample green = SampleAt<Sample>(source + (kPacked ? kSize : offsets[1]));
    Sample blue = SampleAt<Sample>(source + (kPacked ? 2 * kSize : offsets[2]));
    const Sample alpha = kPacked || has_alpha ? SampleAt<Sample>(source + (kPacked ? 3 * kSize : offsets[3])) : opaque;
    if constexpr (std::is_same_v<Sample, float>) {
      if (unpremultiply) {
        red = cli::UnpremultipliedOrKept(red, alpha);
        green = cli::UnpremultipliedOrKept(green, alpha);
        blue = cli::UnpremultipliedOrKept(blue, alpha);
      }
    }
    Pixel& pixel = row[x];
    pixel = Pixel{convert(alpha), convert(red), convert(green), convert(blue)};
    // As the command does for a float file: NaN and infinite samples and negative alphas become 0.
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) cli::ContainLayerPixel(pixel);
  }
}

// The array straight into the world, rows on `threads` threads, each sample converted by `convert`,
// `opaque` for a missing alpha.
template <class Sample, class Pixel, class Convert>
void CopyIntoWorld(const ArrayImage& image, const std::array<int, 4>& channels, Sample opaque, bool unpremultiply,
                   HostWorld& world, int threads, Convert convert) {
  std::array<std::ptrdiff_t, 4> offsets{};
  for (std::size_t k = 0; k < 4; ++k) {
    offsets[k] = channels[k] == cli::kNoChannel ? 0 : channels[k] * image.channel_stride;
  }
  const bool has_alpha = channels[3] != cli::kNoChannel;
  const bool packed = channels == std::array<int, 4>{0, 1, 2, 3} &&
                      image.channel_stride == static_cast<std::ptrdiff_t>(sizeof(Sample)) &&
                      image.column_stride == static_cast<std::ptrdiff_t>(4 * sizeof(Sample));
  const bool stream =
      StreamsFrame(static_cast<std::size_t>(image.height) * static_cast<std::size_t>(image.width) * sizeof(Pixel));
  standalone::ParallelFor(0, image.height, threads, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      const std::byte* source = image.first + static_cast<std::ptrdiff_t>(y) * image.row_stride;
      Pixel* row = world.Row<Pixel>(static_cast<A_long>(y));
      if (packed) {
        if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
          ReadPacked8Row(source, static_cast<std::size_t>(image.width), row, stream);
        } else if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
          ReadPackedFloatRow(source, static_cast<std::size_t>(image.width), unpremultiply, row, stream);
        } else {
          CopyRow<true>(source, image, offsets, has_alpha, opaque, unpremultiply, row, convert);
        }
      } else {
        CopyRow<false>(source, image, offsets, has_alpha, opaque, unpremultiply, row, convert);
      }
    }
  });
}

template <class Sample, class Pixel>
void WriteRows(const HostWorld& world, cli::AlphaStorage alpha, Sample* samples, int threads) {
  const std::size_t width = static_cast<std::size_t>(world.width());
  const bool stream = StreamsFrame(static_cast<std::size_t>(world.height()) * width * 4 * sizeof(Sample));
  standalone::ParallelFor(0, world.height(), threads, [&](std::int64_t first, std::int64_t end) {
    // Pieces of rows small enough to stay in the first-level cache between the two steps.
    constexpr std::size_t kPiece = 256;
    for (std::int64_t y = first; y < end; ++y) {
      const Pixel* pixels = world.Row<Pixel>(static_cast<A_long>(y));
      Sample* row = samples + static_cast<std::size_t>(y) * width * 4;
      if constexpr (std::is_same_v<Sample, std::uint8_t> && std::is_same_v<Pixel, PF_Pixel8>) {
        if (alpha == cli::AlphaStorage::kStraight) {
          WriteStraight8Row(pixels, width, reinterpret_cast<std::byte*>(row), stream);
          continue;
        }
      } else if constexpr (std::is_same_v<Sample, float> && std::is_same_v<Pixel, PF_PixelFloat>) {
        if (alpha != cli::AlphaStorage::kNone) {
          WriteFloatRow(pixels, width, alpha == cli::AlphaStorage::kPremultiplied, row, stream);
          continue;
        }
      }
      for (std::size_t x = 0; x < width; x += kPiece) {
        const std::size_t count = std::min(kPiece, width - x);
        Sample* piece = row + x * 4;
        cli::FileSamples(pixels + x, count, alpha, piece);
        if constexpr (std::is_same_v<Sample, float>) {
          // As a float file is written: a sample beyond the float range the largest float, NaN 0.
          std::int64_t contained = 0;
          for (std::size_t i = 0; i < count * 4; ++i) {
            piece[i] = cli::ContainedFileSample(piece[i], cli::kLargestFloat, contained);
          }
        }
      }
    }
  });
}

template <class Sample>
void WriteAtDepth(const HostWorld& world, cli::AlphaStorage alpha, void* samples, int threads) {
  Sample* out = static_cast<Sample*>(samples);
  switch (world.depth()) {
    case PixelDepth::k8:
      WriteRows<Sample, PF_Pixel8>(world, alpha, out, threads);
      return;
    case PixelDepth::k16:
      WriteRows<Sample, PF_Pixel16>(world, alpha, out, threads);
      return;
    case PixelDepth::kFloat:
      WriteRows<Sample, PF_PixelFloat>(world, alpha, out, threads);
      return;
  }
}

}  // namespace

std::size_t SampleSize(SampleType type) { return TypeOf(type).size(); }

ArrayImage PackedRgbaImage(const void* samples, std::int64_t height, std::int64_t width, SampleType type) {
  const auto size = static_cast<std::ptrdiff_t>(SampleSize(type));
  ArrayImage image;
  image.first = static_cast<const std::byte*>(samples);
  image.height = height;
  image.width = width;
  image.channels = 4;
  image.channel_stride = size;
  image.column_stride = 4 * size;
  image.row_stride = 4 * size * static_cast<std::ptrdiff_t>(width);
  image.type = type;
  return image;
}

PixelDepth NaturalDepth(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return PixelDepth::k8;
    case SampleType::k16:
      return PixelDepth::k16;
    case SampleType::kFloat:
      return PixelDepth::kFloat;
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
  const std::array<int, 4> channels = LayerChannels(image.channels);
  const bool has_alpha = channels[3] != cli::kNoChannel;
  const bool unpremultiply = premultiplied && has_alpha;
  if (ReadsDirectly(image.type, unpremultiply, world.depth())) {
    switch (image.type) {
      case SampleType::k8:
        CopyIntoWorld<std::uint8_t, PF_Pixel8>(image, channels, 255, false, world, threads,
                                               [](std::uint8_t v) { return v; });
        return;
      case SampleType::k16:
        CopyIntoWorld<std::uint16_t, PF_Pixel16>(image, channels, static_cast<std::uint16_t>(cli::kFile16Max), false,
                                                 world, threads,
                                                 [](std::uint16_t v) { return cli::HostFromFile16(v); });
        return;
      case SampleType::kFloat:
        CopyIntoWorld<float, PF_PixelFloat>(image, channels, 1.0f, unpremultiply, world, threads,
                                            [](float v) { return v; });
        return;
    }
  }
  const OIIO::TypeDesc source_type = TypeOf(image.type);
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  cli::InputLayer layer;
  layer.channels = channels;
  layer.premultiplied = unpremultiply;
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
        packed_pixels ? OIIO::convert_image(count, width, bottom - top, 1, band + chbegin * image.channel_stride,
                                            source_type, image.column_stride, image.row_stride, OIIO::AutoStride, data,
                                            type, size * count, size * count * width, OIIO::AutoStride)
                      : ConvertChannels(band, image, chbegin, count, width, bottom - top, type, data);
    if (!converted) throw cli::CliError(cli::ErrorKind::kInternal, "cannot convert the image array's samples");
  };
  // Bands of 16384 pixels or so: in the cache while they are converted, and many of them for the cores.
  const int rows_per_band = std::max(1, 16384 / std::max(width, 1));
  // As the command reads a float file: a float world's NaN and infinite samples and negative
  // alphas become 0 as each pixel is made. Integer samples, converted and unpremultiplied, are
  // always finite and their alpha never negative.
  std::int64_t contained = 0;
  cli::ReadBandsIntoWorld(width, height, 1, layer, read, world, threads, rows_per_band, false,
                          image.type == SampleType::kFloat ? &contained : nullptr);
}

void WriteWorldSamples(const HostWorld& world, SampleType type, cli::AlphaStorage alpha, void* samples, int threads) {
  switch (type) {
    case SampleType::k8:
      WriteAtDepth<std::uint8_t>(world, alpha, samples, threads);
      return;
    case SampleType::k16:
      WriteAtDepth<std::uint16_t>(world, alpha, samples, threads);
      return;
    case SampleType::kFloat:
      WriteAtDepth<float>(world, alpha, samples, threads);
      return;
  }
}

}  // namespace lumivane::python
