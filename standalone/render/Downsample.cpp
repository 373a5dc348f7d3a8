#include "standalone/render/Downsample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "standalone/compositing/WorldPixels.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::standalone {
namespace {

void CheckFactor(const PF_RationalScale& f) {
  if (f.num <= 0 || f.den == 0 || static_cast<std::int64_t>(f.num) > static_cast<std::int64_t>(f.den))
    throw std::invalid_argument("downsample factor " + std::to_string(f.num) + "/" + std::to_string(f.den) +
                                " must lie in (0, 1]");
}

// First full-resolution index covered by output index i.
std::int64_t BlockStart(std::int64_t i, const PF_RationalScale& f) {
  return i * static_cast<std::int64_t>(f.den) / f.num;
}

template <class Channel>
Channel Store(double v) {
  if constexpr (std::is_floating_point_v<Channel>) {
    return static_cast<Channel>(v);
  } else {
    return static_cast<Channel>(std::floor(v + 0.5));
  }
}

// One output row: each pixel the box average of the full-resolution pixels it covers.
template <class Pixel>
void AverageRow(const HostWorld& layer, const PF_RationalScale& fx, const PF_RationalScale& fy, A_long y,
                HostWorld& out) {
  using Channel = decltype(Pixel::alpha);
  const std::int64_t w = layer.width();
  const std::int64_t h = layer.height();
  const std::int64_t y0 = BlockStart(y, fy);
  const std::int64_t y1 = std::min(h, std::max(y0 + 1, BlockStart(y + 1, fy)));
  Pixel* row = out.Row<Pixel>(y);
  for (A_long x = 0; x < out.width(); ++x) {
    const std::int64_t x0 = BlockStart(x, fx);
    const std::int64_t x1 = std::min(w, std::max(x0 + 1, BlockStart(x + 1, fx)));
    double a = 0, r = 0, g = 0, b = 0;
    for (std::int64_t sy = y0; sy < y1; ++sy) {
      const Pixel* src = layer.Row<Pixel>(static_cast<A_long>(sy));
      for (std::int64_t sx = x0; sx < x1; ++sx) {
        const double pa = static_cast<double>(src[sx].alpha);
        a += pa;
        r += static_cast<double>(src[sx].red) * pa;
        g += static_cast<double>(src[sx].green) * pa;
        b += static_cast<double>(src[sx].blue) * pa;
      }
    }
    const double count = static_cast<double>((x1 - x0) * (y1 - y0));
    const bool transparent = !(a != 0.0);
    row[x] = Pixel{Store<Channel>(a / count), transparent ? Channel{} : Store<Channel>(r / a),
                   transparent ? Channel{} : Store<Channel>(g / a), transparent ? Channel{} : Store<Channel>(b / a)};
  }
}

// Output rows depend only on the layer: blocks of them run in parallel, with the same result.
template <class Pixel>
void Average(const HostWorld& layer, const PF_RationalScale& fx, const PF_RationalScale& fy, HostWorld& out,
             int threads) {
  ParallelFor(0, out.height(), threads, [&](std::int64_t first_row, std::int64_t end_row) {
    for (std::int64_t y = first_row; y < end_row; ++y) AverageRow<Pixel>(layer, fx, fy, static_cast<A_long>(y), out);
  });
}

}  // namespace

A_long DownsampledSize(A_long size, const PF_RationalScale& factor) {
  CheckFactor(factor);
  const std::int64_t scaled = static_cast<std::int64_t>(size) * factor.num;
  return static_cast<A_long>((scaled + factor.den - 1) / factor.den);
}

HostWorld Downsample(const HostWorld& layer, const PF_RationalScale& factor_x, const PF_RationalScale& factor_y,
                     int threads) {
  const A_long width = DownsampledSize(layer.width(), factor_x);
  const A_long height = DownsampledSize(layer.height(), factor_y);
  if (width == layer.width() && height == layer.height()) return layer;
  HostWorld out(layer.depth(), width, height);
  WithPixelType(layer.depth(), [&]<class Pixel>() { Average<Pixel>(layer, factor_x, factor_y, out, threads); });
  return out;
}

}  // namespace lumivane::standalone
