#include "cli/RenderCommand.h"

#include <cmath>
#include <limits>

#include "cli/AtomicOutput.h"
#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/FramePattern.h"
#include "cli/ImageFiles.h"
#include "cli/OutputFormat.h"
#include "cli/Progress.h"
#include "cli/RenderSetup.h"
#include "cli/TestCard.h"
#include "cli/TextParsing.h"
#include "standalone/image/Image.h"

namespace lumivane::cli {
namespace {

using standalone::Host;
using standalone::PixelDepth;

struct OutputFrame {
  std::int64_t number = 0;  // shown in messages and in the file name of a pattern
  A_long ticks = 0;         // host time
  std::string path;
};

std::vector<OutputFrame> PlanFrames(const RenderOptions& options, const standalone::HostSettings& settings) {
  const std::optional<FramePattern> pattern = FramePattern::Find(options.output);
  std::vector<OutputFrame> frames;
  if (options.frames) {
    if (!pattern) {
      throw CliError("--frames needs a frame pattern in the output name, a run of '#' such as rays.####.png");
    }
    if (options.time) throw CliError("--time and --frames exclude each other: each frame's time follows from --fps");
    const FrameRange range = ParseFrameRange(*options.frames);
    for (std::int64_t frame = range.first; frame <= range.last; ++frame) {
      const std::int64_t ticks = frame * static_cast<std::int64_t>(settings.time_step);
      if (ticks > std::numeric_limits<A_long>::max()) {
        throw CliError("frame " + std::to_string(frame) + " lies beyond the host's time range at this frame rate");
      }
      frames.push_back(OutputFrame{frame, static_cast<A_long>(ticks), pattern->PathFor(frame)});
    }
    return frames;
  }
  const double seconds = options.time.value_or(0.0);
  OutputFrame frame;
  frame.ticks = TicksAt(seconds, settings);
  frame.number = std::llround(static_cast<double>(frame.ticks) / settings.time_step);
  if (pattern && frame.number < 0) throw CliError("--time " + FormatNumber(seconds) + " gives a negative frame number");
  frame.path = pattern ? pattern->PathFor(frame.number) : options.output;
  frames.push_back(frame);
  return frames;
}

}  // namespace

void RunRender(const RenderOptions& options, PF_EffectEntryFunc entry) {
  // Everything that can be checked without pixels comes first.
  std::vector<ControlSetting> settings;
  for (const std::string& text : options.settings) settings.push_back(ParseControlSetting(text));

  const standalone::HostSettings host_settings = HostSettingsFor(options);
  const std::vector<OutputFrame> frames = PlanFrames(options, host_settings);

  // The layer's size and depth, from the file's header or the test card.
  int width = kTestCardWidth;
  int height = kTestCardHeight;
  PixelDepth natural_depth = PixelDepth::k8;
  if (!options.input.empty()) {
    const ImageFileInfo info = ProbeImageFile(options.input);
    width = info.width;
    height = info.height;
    natural_depth = info.natural_depth;
  }
  const PixelDepth depth = RenderDepthFor(options, natural_depth);
  CheckOutputWritable(frames.front().path);
  const OutputFormat format = ChooseOutputFormat(frames.front().path, options.bits, depth);

  Host host(entry);
  CheckEffect(host.GlobalSetup(), "in global setup");
  CheckEffect(host.ParamsSetup(), "registering its controls");
  host.params().ResolvePointDefaults(width, height);
  ApplyControlSettings(host.params(), settings, depth);
  standalone::HostSettings& session = host.settings();
  session.time_scale = host_settings.time_scale;
  session.time_step = host_settings.time_step;
  session.shutter_angle = host_settings.shutter_angle;
  session.shutter_phase = host_settings.shutter_phase;
  session.pixel_aspect_ratio = host_settings.pixel_aspect_ratio;
  session.downsample_x = host_settings.downsample_x;
  session.downsample_y = host_settings.downsample_y;
  session.quality = host_settings.quality;
  session.threads = host_settings.threads;

  standalone::HostWorld layer = options.input.empty() ? standalone::WorldFromImage(MakeTestCard(depth))
                                                             : ReadLayerFile(options.input, depth);

  Progress progress(static_cast<std::int64_t>(frames.size()), !options.quiet && Progress::StderrIsTerminal());
  // One output world for all frames: the host reuses the previous frame's pixels.
  standalone::HostWorld out;
  for (const OutputFrame& frame : frames) {
    standalone::FrameRequest request;
    request.layer = &layer;
    request.time = frame.ticks;
    request.path = options.path;
    const PF_Err code = host.RenderFrame(request, &out);
    CheckEffect(code, frames.size() > 1 ? "rendering frame " + std::to_string(frame.number) : std::string("rendering"));
    // The layer is no longer needed once the last frame has rendered: let its memory go before
    // the file is written, which needs buffers of its own.
    if (&frame == &frames.back()) layer = standalone::HostWorld();
    WriteAtomically(frame.path, [&](const std::string& temp) { WriteWorldFile(out, temp, format); });
    progress.FrameDone();
  }
}

}  // namespace lumivane::cli
