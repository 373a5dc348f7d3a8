#include "cli/preview/ViewSize.h"

#include <algorithm>
#include <cstdint>

#include "cli/RenderSetup.h"

namespace lumivane::cli::preview {
namespace {

// The smallest factor that brings `pixels` down to `limit` or fewer.
std::int64_t FactorToFit(std::int64_t pixels, std::int64_t limit) { return (pixels + limit - 1) / limit; }

// The most pixels a frame rendered while the hand moves may have: a 1080p layer at 1/3. Its render
// and its transfer to the page both grow with its pixels, so a draft of at most this many takes
// about the same time in any window, and the hand is followed as closely in a large window as in
// a small one (in a 1920 x 1080 window a draft fitted to the view alone is 1/2, 2.07 MB, and lags
// behind the hand). The full-resolution frame follows once the hand stops.
constexpr std::int64_t kDraftPixels = std::int64_t{640} * 360;

std::int64_t DraftPixels(std::int64_t width, std::int64_t height, std::int64_t factor) {
  return FactorToFit(width, factor) * FactorToFit(height, factor);
}

}  // namespace

int DraftDownsample(A_long layer_width, A_long layer_height, ViewSize view) {
  const std::int64_t longest = std::max(layer_width, layer_height);
  if (longest < 256) return 1;
  std::int64_t factor = 2;
  if (view.known()) {
    factor = std::max({factor, FactorToFit(layer_width, view.width), FactorToFit(layer_height, view.height)});
  }
  // Beyond the longest side every factor gives a one-pixel frame; beyond the render's largest
  // factor the host is not asked.
  const std::int64_t largest = std::min(longest, std::int64_t{kMaxDownsample});
  while (factor < largest && DraftPixels(layer_width, layer_height, factor) > kDraftPixels) ++factor;
  return static_cast<int>(std::min(factor, largest));
}

PF_RationalScale DisplayScale(A_long frame_width, A_long frame_height, ViewSize view) {
  if (!view.known() || view.width >= frame_width || view.height >= frame_height) return {1, 1};
  // view.width / frame_width against view.height / frame_height, in whole numbers.
  const bool width_decides = std::int64_t{view.width} * frame_height >= std::int64_t{view.height} * frame_width;
  return width_decides ? PF_RationalScale{view.width, static_cast<A_u_long>(frame_width)}
                       : PF_RationalScale{view.height, static_cast<A_u_long>(frame_height)};
}

}  // namespace lumivane::cli::preview
