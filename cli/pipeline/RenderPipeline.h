// The frames of a render through three overlapping stages: layers read ahead by several threads,
// rendered in plan order (each frame on every core, two at once), written by several threads.
// Memory stays a few frames whatever the number of frames: readers stay at most `read_ahead`
// frames ahead of the render, and a render waits for one of `parallel_writes + parallel_renders`
// output frames to come back from the writers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cli/pipeline/FramePlan.h"
#include "cli/pipeline/FrameSink.h"
#include "cli/pipeline/LayerSource.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

struct PipelineLimits {
  int read_ahead = 4;        // layers read or held ahead of the render (and reader threads, when the source allows)
  int parallel_writes = 4;   // writer threads (no more than the sink allows)
  int parallel_renders = 2;  // frames rendered at once, each on every core
};

// The widths for `threads` pixel threads (0: all cores) and frames of `frame_bytes` (the larger
// of a layer and an output): a few layers read ahead, and enough writers that encoding (about
// 130 ms a 1080p PNG frame against a few milliseconds of effect) keeps up with the render, within
// a few hundred megabytes of frames in flight.
PipelineLimits PipelineLimitsFor(int threads, std::uint64_t frame_bytes);

// Renders frame's layer into `out` (a world of an earlier frame, to be reused, or an empty one).
using RenderStage =
    std::function<void(const OutputFrame& frame, const standalone::HostWorld& layer, standalone::HostWorld& out)>;

struct PipelineTotals {
  std::int64_t frames_written = 0;
  std::uint64_t bytes_written = 0;
  int width = 0;  // of the written frames
  int height = 0;
};

// Runs every frame of `frames` through source, render and sink; `written` is called (from a
// writer thread, one call at a time) after each frame is written. The first failure in plan
// order stops the render: the frames before it are still written, none after it, and the error
// is rethrown once every thread has stopped.
PipelineTotals RunPipeline(const std::vector<OutputFrame>& frames, LayerSource& source, standalone::PixelDepth depth,
                           const RenderStage& render, FrameSink& sink, const PipelineLimits& limits,
                           const std::function<void(const OutputFrame&)>& written);

}  // namespace lumivane::cli
