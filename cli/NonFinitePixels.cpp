#include "cli/NonFinitePixels.h"

#include <atomic>

#include "cli/TextParsing.h"
#include "host/interface/HostTypes.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::cli {
namespace {

std::string Plural(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::int64_t ContainLayerSamples(standalone::HostWorld& layer, int threads) {
  if (layer.depth() != standalone::PixelDepth::kFloat) return 0;
  std::atomic<std::int64_t> pixels{0};
  standalone::ParallelFor(0, layer.height(), threads, [&](std::int64_t first_row, std::int64_t end_row) {
    std::int64_t changed = 0;
    for (std::int64_t y = first_row; y < end_row; ++y) {
      PF_PixelFloat* row = layer.Row<PF_PixelFloat>(static_cast<A_long>(y));
      for (A_long x = 0; x < layer.width(); ++x) changed += ContainLayerPixel(row[x]) ? 1 : 0;
    }
    pixels += changed;
  });
  return pixels.load();
}

std::string LayerSamplesWarning(const std::string& path, std::int64_t pixels) {
  if (pixels == 0) return "";
  return "lumivane: warning: input " + Quoted(path) + ": " + Plural(pixels, "pixel") +
         " with NaN or infinite samples or a negative alpha, set to 0 (--keep-nonfinite keeps them)";
}

std::string OutputSamplesWarning(const std::string& path, std::int64_t samples, float largest) {
  if (samples == 0) return "";
  const std::string limit = largest == kLargestHalf ? "65504, the largest half float" : "the largest float";
  return "lumivane: warning: output " + Quoted(path) + ": " + Plural(samples, "sample") +
         " NaN, infinite or beyond the file's range, written as " + limit +
         " with its sign (NaN as 0; --keep-nonfinite keeps them)";
}

}  // namespace lumivane::cli
