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

// What the output array holds and how: the render itself, then its samples.
struct RenderedFrame {
  std::unique_ptr<std::byte[]> samples;  // height x width x 4 of the input's sample type
  std::int64_t height = 0, width = 0;
};

class ArrayRenderer {
 public:
  // Checks every setting and control now (CliError naming the problem), as the command does
  // before its first frame. `options.input`, `output`, `settings`, `frames` and `time` are unused.
  ArrayRenderer(PF_EffectEntryFunc entry, const cli::RenderOptions& options, std::vector<cli::ControlSetting> controls,
                bool premultiplied);
  ArrayRenderer(const ArrayRenderer&) = delete;
  ArrayRenderer& operator=(const ArrayRenderer&) = delete;
  ~ArrayRenderer();

  // One frame at `seconds` over the array; frames from several threads are taken one at a time.
  // Throws CliError (an effect error code as ErrorKind::kEffect).
  RenderedFrame Render(const ArrayImage& image, double seconds);

 private:
  // A host whose parameters hold the controls for a layer of this size and depth.
  std::unique_ptr<standalone::Host> PreparedHost(A_long width, A_long height, standalone::PixelDepth depth) const;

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
