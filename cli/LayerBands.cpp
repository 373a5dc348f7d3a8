#include "cli/LayerBands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "cli/ChannelConversion.h"
#include "cli/NonFinitePixels.h"
#include "cli/Orientation.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::cli {
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

struct Source {
  int width;
  int height;
  int band_unit;
  const InputLayer& layer;
  const BandReader& read;
  int threads;
  int rows_per_band;
  std::atomic<std::int64_t>* contained;  // pixels of a float world contained as made, when not null
};

// Reads the source band by band into the world (see ReadBandsIntoWorld), `opaque` for a missing
// alpha. The source hands over samples of `file_type` (FileSample); each becomes a Sample (half
// floats widened, exactly), then the world's pixel. Bands may be read on several threads at once,
// each with a buffer of its own.
template <class FileSample, class Sample, class Pixel, class Convert>
void ReadIntoWorld(const Source& source, OIIO::TypeDesc file_type, Sample opaque, bool premultiplied, HostWorld& world,
                   Convert convert) {
  const InputLayer& layer = source.layer;
  const std::size_t width = static_cast<std::size_t>(source.width);
  const int height = source.height;
  int first = std::numeric_limits<int>::max();
  int last = -1;
  for (int c : layer.channels) {
    if (c == kNoChannel) continue;
    first = std::min(first, c);
    last = std::max(last, c);
  }
  const std::size_t pixel_bytes =
      sizeof(FileSample) * static_cast<std::size_t>(last >= first ? std::min(last - first + 1, 4) : 1);
  const int band_rows = source.rows_per_band > 0 ? std::min(source.rows_per_band, height)
                        : source.threads == 1    ? BandRows(source.width, height, source.band_unit)
                                                 : SmallBandRows(source.width, height, source.band_unit, pixel_bytes);

  const std::int64_t bands = (height + band_rows - 1) / band_rows;
  standalone::ParallelFor(0, bands, source.threads, [&](std::int64_t first_band, std::int64_t end_band) {
    std::vector<FileSample> samples;
    std::vector<FileSample> channel;
    std::int64_t contained = 0;
    for (std::int64_t band = first_band; band < end_band; ++band) {
      const int top = static_cast<int>(band) * band_rows;
      const int bottom = std::min(height, top + band_rows);
      const std::size_t pixels = width * static_cast<std::size_t>(bottom - top);
      // Where red, green, blue and alpha lie among a pixel's `stride` samples; -1: not in the file.
      std::array<int, 4> offset = {-1, -1, -1, -1};
      std::size_t stride = 0;
      if (last < first) {
        // No channel in use: the layer is black and opaque.
      } else if (last - first < 4) {
        // One read of the channels in use.
        stride = static_cast<std::size_t>(last - first + 1);
        samples.resize(pixels * stride);
        source.read(top, bottom, first, last + 1, file_type, samples.data());
        for (int k = 0; k < 4; ++k) {
          const int c = layer.channels[static_cast<std::size_t>(k)];
          if (c != kNoChannel) offset[static_cast<std::size_t>(k)] = c - first;
        }
      } else {
        // Files with many channels are read one channel at a time, so the buffers never hold more
        // than four.
        stride = 4;
        samples.resize(pixels * stride);
        channel.resize(pixels);
        for (int k = 0; k < 4; ++k) {
          const int c = layer.channels[static_cast<std::size_t>(k)];
          if (c == kNoChannel) continue;
          source.read(top, bottom, c, c + 1, file_type, channel.data());
          for (std::size_t p = 0; p < pixels; ++p) samples[p * 4 + static_cast<std::size_t>(k)] = channel[p];
          offset[static_cast<std::size_t>(k)] = k;
        }
      }
      const auto sample = [&](const FileSample* s, int k, Sample missing) {
        const int at = offset[static_cast<std::size_t>(k)];
        return at < 0 ? missing : static_cast<Sample>(s[at]);
      };
      const auto pixel = [&](const FileSample* s) {
        Sample rgba[4] = {sample(s, 0, Sample{}), sample(s, 1, Sample{}), sample(s, 2, Sample{}), sample(s, 3, opaque)};
        if constexpr (std::is_same_v<Sample, float>) {
          if (premultiplied) {
            for (int k = 0; k < 3; ++k) rgba[k] = UnpremultipliedOrKept(rgba[k], rgba[3]);
          }
        }
        Pixel made{convert(rgba[3]), convert(rgba[0]), convert(rgba[1]), convert(rgba[2])};
        if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
          if (source.contained != nullptr && ContainLayerPixel(made)) ++contained;
        }
        return made;
      };
      for (int y = top; y < bottom; ++y) {
        const FileSample* s = samples.data() + static_cast<std::size_t>(y - top) * width * stride;
        if (layer.orientation == kUprightOrientation) {
          Pixel* row = world.Row<Pixel>(y);
          for (std::size_t x = 0; x < width; ++x, s += stride) row[x] = pixel(s);
          continue;
        }
        for (int x = 0; x < source.width; ++x, s += stride) {
          const RasterPosition upright = UprightPosition(layer.orientation, x, y, source.width, height);
          world.Row<Pixel>(upright.y)[upright.x] = pixel(s);
        }
      }
    }
    if (contained > 0) *source.contained += contained;
  });
}

}  // namespace

int BandRows(int width, int height, int unit) {
  const std::int64_t step = std::max(unit, 1);
  const std::int64_t wanted = std::max<std::int64_t>(1, (std::int64_t{1} << 18) / std::max(width, 1));
  const std::int64_t rows = (wanted + step - 1) / step * step;
  return static_cast<int>(std::min<std::int64_t>(rows, height));
}

// Under the allocator's threshold (1 MB, see RenderPipeline.cpp) for blocks mapped on their own, so
// a band's buffer comes from the heap and not from fresh pages for every band.
constexpr std::size_t kSmallBandBytes = 960 * 1024;

int SmallBandRows(int width, int height, int unit, std::size_t pixel_bytes) {
  const std::int64_t step = std::max(unit, 1);
  const std::int64_t row_bytes = static_cast<std::int64_t>(std::max(width, 1)) * static_cast<std::int64_t>(pixel_bytes);
  const std::int64_t rows =
      std::max<std::int64_t>(static_cast<std::int64_t>(kSmallBandBytes) / row_bytes / step, 1) * step;
  return static_cast<int>(std::min<std::int64_t>(rows, std::max(height, 1)));
}

namespace {

// The source's pixels into a world of its depth, through the conversions of that depth.
void ReadAtWorldDepth(const Source& source, HostWorld& world, bool half_samples) {
  const bool premultiplied = source.layer.premultiplied;
  const PixelDepth depth = world.depth();
  if (premultiplied || depth == PixelDepth::kFloat) {
    const auto read_floats = [&](auto pixel, auto convert) {
      using Pixel = decltype(pixel);
      if (half_samples) {
        ReadIntoWorld<Imath::half, float, Pixel>(source, OIIO::TypeDesc::HALF, 1.0f, premultiplied, world, convert);
      } else {
        ReadIntoWorld<float, float, Pixel>(source, OIIO::TypeDesc::FLOAT, 1.0f, premultiplied, world, convert);
      }
    };
    switch (depth) {
      case PixelDepth::k8:
        read_floats(PF_Pixel8{}, [](float v) { return static_cast<A_u_char>(IntegerFromFloat(v, 255)); });
        return;
      case PixelDepth::k16:
        read_floats(PF_Pixel16{}, [](float v) { return static_cast<A_u_short>(IntegerFromFloat(v, kHost16Max)); });
        return;
      case PixelDepth::kFloat:
        read_floats(PF_PixelFloat{}, [](float v) { return v; });
        return;
    }
  }
  if (depth == PixelDepth::k8) {
    ReadIntoWorld<std::uint8_t, std::uint8_t, PF_Pixel8>(source, OIIO::TypeDesc::UINT8, 255, false, world,
                                                         [](std::uint8_t v) { return v; });
    return;
  }
  ReadIntoWorld<std::uint16_t, std::uint16_t, PF_Pixel16>(source, OIIO::TypeDesc::UINT16,
                                                          static_cast<std::uint16_t>(kFile16Max), false, world,
                                                          [](std::uint16_t v) { return HostFromFile16(v); });
}

}  // namespace

void ReadBandsIntoWorld(int width, int height, int band_unit, const InputLayer& layer, const BandReader& read,
                        HostWorld& world, int threads, int rows_per_band, bool half_samples,
                        std::int64_t* contained_pixels) {
  std::atomic<std::int64_t> contained{0};
  const Source source{width, height,  band_unit,     layer,
                      read,  threads, rows_per_band, contained_pixels != nullptr ? &contained : nullptr};
  ReadAtWorldDepth(source, world, half_samples);
  if (contained_pixels != nullptr) *contained_pixels = contained.load();
}

}  // namespace lumivane::cli
