// The host times at which the shutter opens and closes for the frame.
#pragma once

#include <cstdint>

#include "host/interface/HostInterface.h"
#include "render/Saturate.h"

namespace lumivane {

struct ShutterTimes {
  A_long start;
  A_long end;
};

// A 16.16 fraction of the frame in host ticks: 64-bit product, arithmetic shift (toward minus
// infinity for a negative product).
constexpr std::int64_t FrameFraction(A_long time_step, PF_Fixed fraction) {
  return (static_cast<std::int64_t>(time_step) * fraction) >> 16;
}

// start = current + phase offset, end = start + angle offset; sums in 64 bits, saturated to 32.
constexpr ShutterTimes MakeShutterTimes(const PF_InData& in_data) {
  const A_long start = SaturateToInt32(static_cast<std::int64_t>(in_data.current_time) +
                                       FrameFraction(in_data.time_step, in_data.shutter_phase));
  const A_long end =
      SaturateToInt32(static_cast<std::int64_t>(start) + FrameFraction(in_data.time_step, in_data.shutter_angle));
  return ShutterTimes{start, end};
}

}  // namespace lumivane
