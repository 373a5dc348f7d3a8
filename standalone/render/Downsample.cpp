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

// The full-resolution span [first, end) that output index i covers; at least one index, never past
// the layer's edge.
struct Span {
  std::int64_t first, end;
};

std::vector<Span> SpansOf(std::int64_t output_size, std::int64_t full_size, const PF_RationalScale& f) {
  std::vector<Span> spans(static_cast<std::size_t>(output_size));
  for (std::int64_t i = 0; i < output_size; ++i) {
    const std::int64_t first = BlockStart(i, f);
    spans[static_cast<std::size_t>(i)] = {first, std::min(full_size, std::max(first + 1, BlockStart(i + 1, f)))};
  }
  return spans;
}

// One output row: each pixel the box average of the full-resolution pixels it covers, summed row by
// row and left to right. `rows` holds the pointers to the layer rows of the row's span.
template <class Pixel>
void AverageRow(const std::vector<const Pixel*>& rows, const std::vector<Span>& columns, Pixel* out) {
  using Channel = decltype(Pixel::alpha);
  const auto height = static_cast<std::int64_t>(rows.size());
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const Span span = columns[x];
    double a = 0, r = 0, g = 0, b = 0;
    for (const Pixel* src : rows) {
      for (std::int64_t sx = span.first; sx < span.end; ++sx) {
        const double pa = static_cast<double>(src[sx].alpha);
        a += pa;
        r += static_cast<double>(src[sx].red) * pa;
        g += static_cast<double>(src[sx].green) * pa;
        b += static_cast<double>(src[sx].blue) * pa;
      }
    }
    const auto count = static_cast<double>((span.end - span.first) * height);
    const bool transparent = !(a != 0.0);
    out[x] = Pixel{Store<Channel>(a / count), transparent ? Channel{} : Store<Channel>(r / a),
                   transparent ? Channel{} : Store<Channel>(g / a), transparent ? Channel{} : Store<Channel>(b / a)};
  }
}

// Output rows depend only on the layer: blocks of them run in parallel, with the same result. The
// column and row spans are worked out once for the whole frame: they cost two 64-bit divisions a pixel
// otherwise, more than the averaging itself at small factors.
template <class Pixel>
void Average(const HostWorld& layer, const PF_RationalScale& fx, const PF_RationalScale& fy, HostWorld& out,
             int threads) {
  const std::vector<Span> columns = SpansOf(out.width(), layer.width(), fx);
  const std::vector<Span> row_spans = SpansOf(out.height(), layer.height(), fy);
  ParallelFor(0, out.height(), threads, [&](std::int64_t first_row, std::int64_t end_row) {
    std::vector<const Pixel*> rows;
    for (std::int64_t y = first_row; y < end_row; ++y) {
      const Span span = row_spans[static_cast<std::size_t>(y)];
      rows.clear();
      for (std::int64_t sy = span.first; sy < span.end; ++sy) rows.push_back(layer.Row<Pixel>(static_cast<A_long>(sy)));
      AverageRow<Pixel>(rows, columns, out.Row<Pixel>(static_cast<A_long>(y)));
    }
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
