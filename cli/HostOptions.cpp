/*
 * Turns command-line numbers and text into the host's fixed-point and ratio types, or checks them,
 * throwing CliError before an out-of-range value gets further; the functions share no state.
 */
#include "cli/HostOptions.h"

#include <cmath>
#include <limits>
#include <string>

#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "standalone/params/FixedPoint.h"

namespace lumivane::cli {

// 180 degrees gives 180 / 360 x 65536 = 32768, half a frame; a negative phase of -90 gives -16384.
PF_Fixed FrameFractionFromDegrees(double degrees, double min_degrees, double max_degrees, std::string_view what) {
  // Written as a negated "inside" test so that NaN, which fails every comparison, is rejected too.
  if (!(degrees >= min_degrees && degrees <= max_degrees)) {
    throw CliError(std::string(what) + " " + FormatNumber(degrees) + " is outside the range " +
                   FormatNumber(min_degrees) + " to " + FormatNumber(max_degrees) + " degrees");
  }
  // The fraction in units of 2^-16, rounded to nearest (the range above keeps it within 16.16).
  return standalone::RoundToFixed(degrees / 360.0 * 65536.0);
}

PF_RationalScale ParsePixelAspect(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  const std::size_t slash = trimmed.find('/');
  // The signed limit bounds both numbers, so neither cast below can change a value.
  const std::int64_t max = std::numeric_limits<A_long>::max();
  try {
    if (slash == std::string_view::npos) {
      return PF_RationalScale{static_cast<A_long>(ParseInteger(trimmed, "the pixel width", 1, max)), 1};
    }
    const auto width = ParseInteger(trimmed.substr(0, slash), "the pixel width", 1, max);
    // Only the first slash splits the text; any later one stays in the height's part.
    const auto height = ParseInteger(trimmed.substr(slash + 1), "the pixel height", 1, max);
    return PF_RationalScale{static_cast<A_long>(width), static_cast<A_u_long>(height)};
  } catch (const CliError& error) {
    throw CliError("bad --pixel-aspect " + Quoted(text) +
                   " (use W/H with positive whole numbers, e.g. 10/11): " + error.what());
  }
}

double CheckFrameRate(double fps) {
  // NaN and infinity also end up here.
  if (!(fps > 0.0 && fps <= 1000.0)) {
    throw CliError("--fps " + FormatNumber(fps) + " is outside the range: above 0 and at most 1000 frames per second");
  }
  return fps;
}

}  // namespace lumivane::cli
