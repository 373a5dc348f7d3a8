#include "cli/preview/ViewSize.h"

#include <algorithm>
#include <cstdint>

#include "cli/RenderSetup.h"

namespace lumivane::cli::preview {
namespace {

// The smallest factor that brings `pixels` down to `limit` or fewer.
std::int64_t FactorToFit(std::int64_t pixels, std::int64_t limit) { return (pixels + limit - 1) / limit; }

}  // namespace

int DraftDownsample(A_long layer_width, A_long layer_height, ViewSize view) {
  const std::int64_t longest = std::max(layer_width, layer_height);
  if (longest < 256) return 1;
  std::int64_t factor = std::max<std::int64_t>(2, FactorToFit(longest, 960));
  if (view.known()) {
    factor = std::max({factor, FactorToFit(layer_width, view.width), FactorToFit(layer_height, view.height)});
  }
  // Beyond the longest side every factor gives a one-pixel frame; beyond the render's largest
  // factor the host is not asked.
  return static_cast<int>(std::min({factor, longest, std::int64_t{kMaxDownsample}}));
}

int DisplayReduction(A_long frame_width, A_long frame_height, ViewSize view) {
  if (!view.known()) return 1;
  const std::int64_t across = frame_width / view.width;
  const std::int64_t down = frame_height / view.height;
  return static_cast<int>(std::max<std::int64_t>(1, std::min(across, down)));
}

}  // namespace lumivane::cli::preview
