/*
 * Turns frame numbers into stream ticks or seconds, formats times and rates as text, and fits a
 * rate into the host's integer scale and step. The functions share no state.
 */
#include "cli/video/VideoTime.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace lumivane::cli::video {

std::int64_t FrameTicks(std::int64_t frame, AVRational frame_rate, AVRational time_base) {
  // The inverted rate is one frame's duration: frame 1 at 30000/1001 in 1/90000 ticks gives 3003.
  return av_rescale_q_rnd(frame, AVRational{frame_rate.den, frame_rate.num}, time_base, AV_ROUND_NEAR_INF);
}

double FrameSeconds(std::int64_t frame, AVRational frame_rate) {
  return static_cast<double>(frame) * static_cast<double>(frame_rate.den) / static_cast<double>(frame_rate.num);
}

std::string FormatSeconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string FormatRate(AVRational frame_rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", av_q2d(frame_rate));
  std::string rate = text;
  while (rate.back() == '0') rate.pop_back();
  if (rate.back() == '.') rate.pop_back();
  return rate;
}

HostTimeBase HostTimeBaseFor(AVRational frame_rate) {
  AVRational rate{};
  av_reduce(&rate.num, &rate.den, frame_rate.num, frame_rate.den, std::numeric_limits<int>::max());
  if (rate.num <= 0 || rate.den <= 0) throw std::invalid_argument("frame rate is not positive");
  constexpr std::int64_t kMinStep = 1000;
  constexpr std::int64_t kMaxStep = 16383;
  // Rounded up, so step reaches at least 1000: a denominator of 999 gives factor 2 and step 1998.
  const std::int64_t factor = (kMinStep + rate.den - 1) / rate.den;
  const std::int64_t step = rate.den * factor;
  // Widened first, since the product can exceed 32 bits.
  const std::int64_t scale = static_cast<std::int64_t>(rate.num) * factor;
  if (step <= kMaxStep && scale <= std::numeric_limits<std::uint32_t>::max()) {
    return HostTimeBase{static_cast<std::uint32_t>(scale), static_cast<std::int32_t>(step)};
  }
  const double rounded = std::round(av_q2d(rate) * 1000.0);
  // A tiny rate such as 1/20000 rounds to zero and is refused.
  if (!(rounded >= 1 && rounded <= std::numeric_limits<std::uint32_t>::max())) {
    throw std::invalid_argument("frame rate is outside the host's time range");
  }
  return HostTimeBase{static_cast<std::uint32_t>(rounded), 1000};
}

}  // namespace lumivane::cli::video
