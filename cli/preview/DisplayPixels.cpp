#include "cli/preview/DisplayPixels.h"

#include <cmath>
#include <cstdint>

#include "cli/ChannelConversion.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::cli::preview {
namespace {

using standalone::HostWorld;

// Rows in parallel on the host's pool: a 1080p frame is two million pixels, on the path of every
// frame the page draws.
template <class Pixel, class Convert>
void CopyRows(const HostWorld& world, std::string& out, Convert convert) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  standalone::ParallelFor(0, world.height(), 0, [&](std::int64_t first_row, std::int64_t end_row) {
    for (std::int64_t y = first_row; y < end_row; ++y) {
      const Pixel* row = world.Row<Pixel>(static_cast<A_long>(y));
      std::uint8_t* target = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(world.width()) * 4;
      for (A_long x = 0; x < world.width(); ++x) {
        const Pixel& p = row[x];
        target[4 * x + 0] = convert(p.red, false);
        target[4 * x + 1] = convert(p.green, false);
        target[4 * x + 2] = convert(p.blue, false);
        target[4 * x + 3] = convert(p.alpha, true);
      }
    }
  });
}

}  // namespace

std::string DisplayPixels(const HostWorld& world, double exposure_stops) {
  std::string out(static_cast<std::size_t>(world.width()) * static_cast<std::size_t>(world.height()) * 4, '\0');
  switch (world.depth()) {
    case standalone::PixelDepth::k8:
      CopyRows<PF_Pixel8>(world, out, [](A_u_char c, bool) { return c; });
      break;
    case standalone::PixelDepth::k16:
      CopyRows<PF_Pixel16>(world, out, [](A_u_short c, bool) { return EightFromHost16(c); });
      break;
    case standalone::PixelDepth::kFloat: {
      const float gain = static_cast<float>(std::exp2(exposure_stops));
      CopyRows<PF_PixelFloat>(world, out, [gain](float c, bool alpha) {
        return static_cast<std::uint8_t>(IntegerFromFloat(alpha ? c : c * gain, 255));
      });
      break;
    }
  }
  return out;
}

}  // namespace lumivane::cli::preview
