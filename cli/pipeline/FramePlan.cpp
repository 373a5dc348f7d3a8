/*
 * Turns either a frame range or a single time into the list of frames to render. With a range,
 * each frame number determines its ticks; without one, the time determines the ticks, and the
 * ticks determine the number. Option combinations that cannot work throw, so a caller never gets
 * part of a plan.
 */
#include "cli/pipeline/FramePlan.h"

#include <cmath>
#include <limits>

#include "cli/CliError.h"
#include "cli/RenderSetup.h"
#include "cli/TextParsing.h"
#include "cli/video/MovieNames.h"

namespace lumivane::cli {

std::vector<OutputFrame> PlanFrames(const std::string& output, const std::optional<FrameRange>& range,
                                    std::optional<double> seconds, const standalone::HostSettings& settings) {
  const std::optional<FramePattern> pattern = FramePattern::Find(output);
  std::vector<OutputFrame> frames;
  const bool movie = video::IsMovieName(output);
  if (range) {
    if (!pattern && !movie) {
      throw CliError(
          "--frames needs a frame pattern in the output name, a run of '#' such as rays.####.png (or rays.%04d.png)");
    }
    if (seconds) throw CliError("--time and --frames exclude each other: each frame's time follows from --fps");
    for (std::int64_t frame = range->first; frame <= range->last; ++frame) {
      // The product is held in 64 bits so that it can be compared with A_long's maximum before the
      // narrowing cast. With a time_step of 100, frame 12 starts at tick 1200.
      const std::int64_t ticks = frame * static_cast<std::int64_t>(settings.time_step);
      if (ticks > std::numeric_limits<A_long>::max()) {
        throw CliError("frame " + std::to_string(frame) + " lies beyond the host's time range at this frame rate");
      }
      frames.push_back(OutputFrame{frame, static_cast<A_long>(ticks), pattern ? pattern->PathFor(frame) : output,
                                   static_cast<std::int64_t>(frames.size()) + 1});
    }
    return frames;
  }
  const double time = seconds.value_or(0.0);
  OutputFrame frame;
  frame.ticks = TicksAt(time, settings);
  // Rounds to the nearest frame: with a time_step of 100, 1249 ticks give frame 12 and 1250 give
  // 13.
  frame.number = std::llround(static_cast<double>(frame.ticks) / settings.time_step);
  if (pattern && frame.number < 0) throw CliError("--time " + FormatNumber(time) + " gives a negative frame number");
  frame.path = pattern ? pattern->PathFor(frame.number) : output;
  frames.push_back(frame);
  return frames;
}

}  // namespace lumivane::cli
