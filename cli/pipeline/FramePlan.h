// The frames of a render, planned once before any work: number, host time and output path each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/FramePattern.h"
#include "host/interface/HostInterface.h"
#include "standalone/HostSettings.h"

namespace lumivane::cli {

struct OutputFrame {
  std::int64_t number = 0;    // shown in messages and in the file name of a pattern
  A_long ticks = 0;           // host time: number x time_step, so the time is number / fps
  std::string path;           // the output file (for a video sink: the container, the same for all)
  std::int64_t position = 1;  // 1-based place in the plan, for progress lines ("12/96")
};

// Every frame of `range` (which needs a frame pattern in `output`, or a movie that holds them all),
// or, without a range, the one
// frame at `seconds` (default 0). Throws CliError for a frame beyond the host's time range.
std::vector<OutputFrame> PlanFrames(const std::string& output, const std::optional<FrameRange>& range,
                                    std::optional<double> seconds, const standalone::HostSettings& settings);

}  // namespace lumivane::cli
