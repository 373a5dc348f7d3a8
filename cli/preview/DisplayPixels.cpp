#include "cli/preview/DisplayPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "cli/ChannelConversion.h"
#include "cli/preview/ViewSize.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::cli::preview {
namespace {

using standalone::HostWorld;

// The sums of a box's channels: whole numbers for the integer depths (exact), double for float.
template <class Channel>
using ChannelSum = std::conditional_t<std::is_floating_point_v<Channel>, double, std::uint64_t>;

template <class Channel>
Channel MeanOf(ChannelSum<Channel> sum, std::uint64_t count) {
  if constexpr (std::is_floating_point_v<Channel>) {
    return static_cast<Channel>(sum / static_cast<double>(count));
  } else {
    return static_cast<Channel>((sum + count / 2) / count);  // rounded to nearest
  }
}

// Output rows in parallel on the host's pool: a 1080p frame is two million pixels, on the path of
// every frame the page draws. A box row's sums are gathered row by row of the world, in the order
// its pixels lie in memory.
template <class Pixel, class Convert>
void CopyRows(const HostWorld& world, int n, std::string& out, Convert convert) {
  using Channel = decltype(Pixel{}.alpha);
  using Sum = ChannelSum<Channel>;
  const A_long width = ReducedSide(world.width(), n);
  const A_long height = ReducedSide(world.height(), n);
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  const auto put = [&](std::uint8_t* target, Channel r, Channel g, Channel b, Channel a) {
    target[0] = convert(r, false);
    target[1] = convert(g, false);
    target[2] = convert(b, false);
    target[3] = convert(a, true);
  };
  standalone::ParallelFor(0, height, 0, [&](std::int64_t first_row, std::int64_t end_row) {
    std::vector<Sum> sums(n == 1 ? 0 : static_cast<std::size_t>(width) * 4);
    for (std::int64_t y = first_row; y < end_row; ++y) {
      std::uint8_t* target = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
      if (n == 1) {
        const Pixel* row = world.Row<Pixel>(static_cast<A_long>(y));
        for (A_long x = 0; x < width; ++x) put(target + 4 * x, row[x].red, row[x].green, row[x].blue, row[x].alpha);
        continue;
      }
      const A_long top = static_cast<A_long>(y) * n;
      const A_long bottom = std::min<A_long>(top + n, world.height());
      std::fill(sums.begin(), sums.end(), Sum{0});
      for (A_long v = top; v < bottom; ++v) {
        const Pixel* row = world.Row<Pixel>(v);
        Sum* sum = sums.data();
        for (A_long left = 0; left < world.width(); left += n, sum += 4) {
          const A_long right = std::min<A_long>(left + n, world.width());
          for (A_long u = left; u < right; ++u) {
            sum[0] += static_cast<Sum>(row[u].red);
            sum[1] += static_cast<Sum>(row[u].green);
            sum[2] += static_cast<Sum>(row[u].blue);
            sum[3] += static_cast<Sum>(row[u].alpha);
          }
        }
      }
      const auto box_height = static_cast<std::uint64_t>(bottom - top);
      for (A_long x = 0; x < width; ++x) {
        const A_long left = x * n;
        const auto count = box_height * static_cast<std::uint64_t>(std::min<A_long>(left + n, world.width()) - left);
        const Sum* sum = &sums[static_cast<std::size_t>(x) * 4];
        put(target + 4 * x, MeanOf<Channel>(sum[0], count), MeanOf<Channel>(sum[1], count),
            MeanOf<Channel>(sum[2], count), MeanOf<Channel>(sum[3], count));
      }
    }
  });
}

}  // namespace

std::string DisplayPixels(const HostWorld& world, double exposure_stops, int reduction) {
  if (reduction < 1) throw std::invalid_argument("DisplayPixels: the reduction must be 1 or more");
  const A_long width = ReducedSide(world.width(), reduction);
  const A_long height = ReducedSide(world.height(), reduction);
  std::string out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, '\0');
  switch (world.depth()) {
    case standalone::PixelDepth::k8:
      CopyRows<PF_Pixel8>(world, reduction, out, [](A_u_char c, bool) { return c; });
      break;
    case standalone::PixelDepth::k16:
      CopyRows<PF_Pixel16>(world, reduction, out, [](A_u_short c, bool) { return EightFromHost16(c); });
      break;
    case standalone::PixelDepth::kFloat: {
      const float gain = static_cast<float>(std::exp2(exposure_stops));
      CopyRows<PF_PixelFloat>(world, reduction, out, [gain](float c, bool alpha) {
        return static_cast<std::uint8_t>(IntegerFromFloat(alpha ? c : c * gain, 255));
      });
      break;
    }
  }
  return out;
}

}  // namespace lumivane::cli::preview
