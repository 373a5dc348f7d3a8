#include "cli/LayerBands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "cli/ChannelConversion.h"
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
};

// Reads the source band by band into the world (see ReadBandsIntoWorld), `opaque` for a missing
// alpha. Bands may be read on several threads at once, each with buffers of its own.
template <class Sample, class Pixel, class Convert>
void ReadIntoWorld(const Source& source, OIIO::TypeDesc type, Sample opaque, bool premultiplied, HostWorld& world,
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
  const int band_rows = source.rows_per_band > 0 ? std::min(source.rows_per_band, height)
                                                : BandRows(source.width, height, source.band_unit);
  // Red, green, blue and alpha as the source stores them: read straight into place.
  const bool direct = layer.channels == std::array<int, 4>{0, 1, 2, 3};

  const std::int64_t bands = (height + band_rows - 1) / band_rows;
  standalone::ParallelFor(0, bands, source.threads, [&](std::int64_t first_band, std::int64_t end_band) {
    std::vector<Sample> rgba;
    std::vector<Sample> buffer;
    for (std::int64_t band = first_band; band < end_band; ++band) {
      const int top = static_cast<int>(band) * band_rows;
      const int bottom = std::min(height, top + band_rows);
      const std::size_t pixels = width * static_cast<std::size_t>(bottom - top);
      rgba.resize(pixels * 4);
      for (std::size_t p = 0; p < rgba.size(); p += 4) {
        rgba[p] = rgba[p + 1] = rgba[p + 2] = Sample{};
        rgba[p + 3] = opaque;
      }
      const auto read = [&](int chbegin, int chend) {
        const int count = chend - chbegin;
        if (direct) {
          source.read(top, bottom, chbegin, chend, type, rgba.data());
          return;
        }
        buffer.assign(pixels * static_cast<std::size_t>(count), Sample{});
        source.read(top, bottom, chbegin, chend, type, buffer.data());
        for (int k = 0; k < 4; ++k) {
          const int c = layer.channels[static_cast<std::size_t>(k)];
          if (c == kNoChannel || c < chbegin || c >= chend) continue;
          const auto channel = static_cast<std::size_t>(k);
          const auto stride = static_cast<std::size_t>(count);
          const auto offset = static_cast<std::size_t>(c - chbegin);
          for (std::size_t p = 0; p < pixels; ++p) rgba[p * 4 + channel] = buffer[p * stride + offset];
        }
      };
      // One read of the channels in use; files with many channels are read one channel at a time so
      // the buffer never holds more than four.
      if (last < first) {
        // No channel in use: the layer is black and opaque.
      } else if (last - first < 4) {
        read(first, last + 1);
      } else {
        for (int c : layer.channels) {
          if (c != kNoChannel) read(c, c + 1);
        }
      }
      if constexpr (std::is_same_v<Sample, float>) {
        if (premultiplied) {
          for (std::size_t p = 0; p < rgba.size(); p += 4) {
            for (std::size_t k = 0; k < 3; ++k) rgba[p + k] = UnpremultipliedOrKept(rgba[p + k], rgba[p + 3]);
          }
        }
      }
      for (int y = top; y < bottom; ++y) {
        const Sample* s = &rgba[static_cast<std::size_t>(y - top) * width * 4];
        if (layer.orientation == kUprightOrientation) {
          Pixel* row = world.Row<Pixel>(y);
          for (std::size_t x = 0; x < width; ++x, s += 4) {
            row[x] = Pixel{convert(s[3]), convert(s[0]), convert(s[1]), convert(s[2])};
          }
          continue;
        }
        for (int x = 0; x < source.width; ++x, s += 4) {
          const RasterPosition upright = UprightPosition(layer.orientation, x, y, source.width, height);
          world.Row<Pixel>(upright.y)[upright.x] = Pixel{convert(s[3]), convert(s[0]), convert(s[1]), convert(s[2])};
        }
      }
    }
  });
}

}  // namespace

int BandRows(int width, int height, int unit) {
  const std::int64_t step = std::max(unit, 1);
  const std::int64_t wanted = std::max<std::int64_t>(1, (std::int64_t{1} << 18) / std::max(width, 1));
  const std::int64_t rows = (wanted + step - 1) / step * step;
  return static_cast<int>(std::min<std::int64_t>(rows, height));
}

void ReadBandsIntoWorld(int width, int height, int band_unit, const InputLayer& layer, const BandReader& read,
                        HostWorld& world, int threads, int rows_per_band) {
  const Source source{width, height, band_unit, layer, read, threads, rows_per_band};
  const bool premultiplied = layer.premultiplied;
  const PixelDepth depth = world.depth();
  if (premultiplied || depth == PixelDepth::kFloat) {
    const auto read_floats = [&](auto pixel, auto convert) {
      ReadIntoWorld<float, decltype(pixel)>(source, OIIO::TypeDesc::FLOAT, 1.0f, premultiplied, world, convert);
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
    ReadIntoWorld<std::uint8_t, PF_Pixel8>(source, OIIO::TypeDesc::UINT8, 255, false, world,
                                           [](std::uint8_t v) { return v; });
    return;
  }
  ReadIntoWorld<std::uint16_t, PF_Pixel16>(source, OIIO::TypeDesc::UINT16, static_cast<std::uint16_t>(kFile16Max),
                                           false, world, [](std::uint16_t v) { return HostFromFile16(v); });
}

}  // namespace lumivane::cli
