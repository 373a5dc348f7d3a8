// Frames of the effect over arrays, one shot at a time: the host, its parameters and the layer and
// output worlds stay alive from frame to frame, set up again only when the frame size or depth
// changes. The settings and controls go through the command's own checks and parsers.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/ControlValues.h"
#include "cli/RenderCommand.h"
#include "python/ArrayImage.h"
#include "standalone/Host.h"
#include "standalone/HostSettings.h"

namespace lumivane::python {

// The size of a frame in pixels.
struct FrameSize {
  std::int64_t height = 0, width = 0;
};

// A host of `entry` with these settings whose parameters hold the controls for a layer of this
// size and depth, set up as the command sets one up. Throws CliError.
std::unique_ptr<standalone::Host> PreparedHost(PF_EffectEntryFunc entry, const standalone::HostSettings& settings,
                                               const std::vector<cli::ControlSetting>& controls, A_long width,
                                               A_long height, standalone::PixelDepth depth);

class ArrayRenderer {
 public:
  // Checks every setting and control now (CliError naming the problem), as the command does
  // before its first frame. `options.input`, `output`, `settings`, `frames` and `time` are unused.
  ArrayRenderer(PF_EffectEntryFunc entry, const cli::RenderOptions& options, std::vector<cli::ControlSetting> controls,
                bool premultiplied);
  ArrayRenderer(const ArrayRenderer&) = delete;
  ArrayRenderer& operator=(const ArrayRenderer&) = delete;
  ~ArrayRenderer();

  // The size of the frame Render gives for the array: the array's at the downsampling asked for.
  FrameSize OutputSize(const ArrayImage& image) const;

  // One frame at `seconds` over the array, written to `samples` (OutputSize(image) rows of width x
  // 4 samples of the array's type, in C order) once it has rendered: a failed frame leaves them as
  // they were. `samples` may be the array's own memory. Frames from several threads are taken one
  // at a time. Throws CliError (an effect error code as ErrorKind::kEffect).
  void Render(const ArrayImage& image, double seconds, void* samples);

 private:
  PF_EffectEntryFunc entry_;
  cli::RenderOptions options_;
  standalone::HostSettings host_settings_;
  std::vector<cli::ControlSetting> controls_;
  cli::AlphaStorage alpha_;

  std::mutex mutex_;  // one frame at a time: the host's parameters and the worlds below are shared
  std::unique_ptr<standalone::Host> host_;
  standalone::HostWorld layer_;
  standalone::HostWorld out_;
};

}  // namespace lumivane::python
