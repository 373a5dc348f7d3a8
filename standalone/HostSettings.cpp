#include "standalone/HostSettings.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace lumivane::standalone {

// Whole rates tick in thousandths of a second per frame's worth (time_step 1000); the NTSC rates
// (n x 1000/1001) use their exact rational, time_step 1001; any other rate is rounded to the
// nearest thousandth of a frame per second.
void HostSettings::SetFrameRate(double fps) {
  constexpr double kMaxScale = static_cast<double>(std::numeric_limits<A_u_long>::max());
  if (!(fps > 0) || !std::isfinite(fps) || fps * 1000.0 > kMaxScale) {
    throw std::invalid_argument("frame rate " + std::to_string(fps) + " is not a positive rate up to " +
                                std::to_string(kMaxScale / 1000.0));
  }
  const double ntsc_base = std::round(fps * 1001.0 / 1000.0);
  const bool whole = std::fabs(fps - std::round(fps)) < 1e-9;
  if (!whole && ntsc_base >= 1 && std::fabs(fps - ntsc_base * 1000.0 / 1001.0) < 5e-4) {
    time_scale = static_cast<A_u_long>(ntsc_base * 1000.0);
    time_step = 1001;
    return;
  }
  const double scale = std::round(fps * 1000.0);
  if (scale < 1) throw std::invalid_argument("frame rate " + std::to_string(fps) + " is too low");
  time_scale = static_cast<A_u_long>(scale);
  time_step = 1000;
}

}  // namespace lumivane::standalone
