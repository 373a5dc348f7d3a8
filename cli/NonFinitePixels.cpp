/*
 * Builds the warning lines for contained layer pixels and output samples; both functions return an
 * empty string for a count of zero, and otherwise a line without a line end.
 */
#include "cli/NonFinitePixels.h"

#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

std::string Plural(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string LayerSamplesWarning(const std::string& path, std::int64_t pixels) {
  if (pixels == 0) return "";
  return "lumivane: warning: input " + Quoted(path) + ": " + Plural(pixels, "pixel") +
         " with NaN or infinite samples or a negative alpha, set to 0 (--keep-nonfinite keeps them)";
}

std::string OutputSamplesWarning(const std::string& path, std::int64_t samples, float largest) {
  if (samples == 0) return "";
  // The exact float comparison is sound because 65504 has an exact float value; with `largest`
  // equal to kLargestFloat the text names the largest float instead.
  const std::string limit = largest == kLargestHalf ? "65504, the largest half float" : "the largest float";
  return "lumivane: warning: output " + Quoted(path) + ": " + Plural(samples, "sample") +
         " NaN, infinite or beyond the file's range, written as " + limit +
         " with its sign (NaN as 0; --keep-nonfinite keeps them)";
}

}  // namespace lumivane::cli
