// Frame times of a video: its rate is a rational (30000/1001 for 29.97), and every conversion
// between frames, stream ticks and the host's time base stays in integers.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>

namespace lumivane::cli::video {

// Ticks of `time_base` from the first frame to frame `frame`, rounded to nearest.
std::int64_t FrameTicks(std::int64_t frame, AVRational frame_rate, AVRational time_base);

// Seconds from the first frame to frame `frame`, for messages.
double FrameSeconds(std::int64_t frame, AVRational frame_rate);

// "1.234 s".
std::string FormatSeconds(double seconds);
// "29.97", "24", "23.976".
std::string FormatRate(AVRational frame_rate);

// The host's time base for a rate: time_scale/time_step equal to the rate, both scaled by one
// integer until time_step lies in 1000..16383 ticks (24000/1001 gives 24000/1001, 25/1 gives
// 25000/1000), so that frame times are exact and shutter offsets keep their precision. Rates
// whose denominator is too large for that are rounded to thousandths of a frame.
struct HostTimeBase {
  std::uint32_t time_scale = 0;
  std::int32_t time_step = 0;
};
HostTimeBase HostTimeBaseFor(AVRational frame_rate);

}  // namespace lumivane::cli::video
