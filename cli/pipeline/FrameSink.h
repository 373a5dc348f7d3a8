// Where each rendered frame goes: one image file per frame, or one video file for all. The
// render pipeline hands it the frames as they finish rendering.
#pragma once

#include <cstdint>

#include "cli/pipeline/FramePlan.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // True when the frame's output is already there and whole (for --skip-existing).
  virtual bool Exists(const OutputFrame& frame) const = 0;

  // Writes the frame whole or not at all; returns the bytes written. Called from up to
  // ParallelWrites() threads at once for different frames; with one, in plan order. Throws
  // CliError.
  virtual std::uint64_t Write(const OutputFrame& frame, const standalone::HostWorld& pixels) = 0;

  // How many frames may be written at once.
  virtual int ParallelWrites() const = 0;
};

}  // namespace lumivane::cli
