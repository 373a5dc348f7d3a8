#include "cli/preview/DisplayPixels.h"

#include <cmath>
#include <cstdint>

#include "cli/ChannelConversion.h"
#include "standalone/parallel/ParallelFor.h"
#include "standalone/render/Downsample.h"

namespace lumivane::cli::preview {
namespace {

using standalone::HostWorld;

// Output rows in parallel on the host's pool: a 1080p frame is two million pixels, on the path of
// every frame the page draws.
template <class Pixel, class Convert>
void CopyRows(const HostWorld& world, std::string& out, Convert convert) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  const A_long width = world.width();
  standalone::ParallelFor(0, world.height(), 0, [&](std::int64_t first_row, std::int64_t end_row) {
    for (std::int64_t y = first_row; y < end_row; ++y) {
      std::uint8_t* target = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
      const Pixel* row = world.Row<Pixel>(static_cast<A_long>(y));
      for (A_long x = 0; x < width; ++x, target += 4) {
        target[0] = convert(row[x].red, false);
        target[1] = convert(row[x].green, false);
        target[2] = convert(row[x].blue, false);
        target[3] = convert(row[x].alpha, true);
      }
    }
  });
}

}  // namespace

std::string DisplayPixels(const HostWorld& world, double exposure_stops, PF_RationalScale scale) {
  // Averaged as the host downsamples a layer: with the colour weighted by alpha, since a world's
  // colour is straight and a transparent pixel's colour must not bleed into its neighbours.
  const bool whole = scale.num > 0 && static_cast<A_u_long>(scale.num) == scale.den;
  HostWorld reduced;
  if (!whole) reduced = standalone::Downsample(world, scale, scale);  // throws for a scale outside (0, 1]
  const HostWorld& shown = whole ? world : reduced;
  std::string out(static_cast<std::size_t>(shown.width()) * static_cast<std::size_t>(shown.height()) * 4, '\0');
  switch (shown.depth()) {
    case standalone::PixelDepth::k8:
      CopyRows<PF_Pixel8>(shown, out, [](A_u_char c, bool) { return c; });
      break;
    case standalone::PixelDepth::k16:
      CopyRows<PF_Pixel16>(shown, out, [](A_u_short c, bool) { return EightFromHost16(c); });
      break;
    case standalone::PixelDepth::kFloat: {
      const float gain = static_cast<float>(std::exp2(exposure_stops));
      CopyRows<PF_PixelFloat>(shown, out, [gain](float c, bool alpha) {
        return static_cast<std::uint8_t>(IntegerFromFloat(alpha ? c : c * gain, 255));
      });
      break;
    }
  }
  return out;
}

}  // namespace lumivane::cli::preview
