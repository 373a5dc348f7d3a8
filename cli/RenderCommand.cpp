#include "cli/RenderCommand.h"

#include <cstdio>
#include <memory>

#include "cli/AtomicOutput.h"
#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/FramePattern.h"
#include "cli/OutputFormat.h"
#include "cli/Progress.h"
#include "cli/RenderSetup.h"
#include "cli/pipeline/FramePlan.h"
#include "cli/pipeline/ImageFileSink.h"
#include "cli/pipeline/InputOverwriteCheck.h"
#include "cli/pipeline/LayerSources.h"
#include "cli/pipeline/RenderPipeline.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

using standalone::Host;
using standalone::PixelDepth;

// The frames to render: --frames, else a sequence's frames on disk, else the one frame at --time.
std::vector<OutputFrame> PlanRender(const RenderOptions& options, const LayerSource& source,
                                    const standalone::HostSettings& settings) {
  std::optional<FrameRange> range;
  if (options.frames) {
    range = ParseFrameRange(*options.frames);
  } else if (!options.time) {
    range = source.FramesAvailable();
    if (range && !FramePattern::Find(options.output)) {
      if (range->count() > 1) {
        throw CliError("the input sequence has " + std::to_string(range->count()) + " frames but the output '" +
                       options.output +
                       "' has no frame pattern: name the output with a run of '#' (rays.####.exr), or pick one "
                       "frame with --time");
      }
      return PlanFrames(options.output, std::nullopt, static_cast<double>(range->first) / options.fps, settings);
    }
  }
  return PlanFrames(options.output, range, options.time, settings);
}

}  // namespace

void RunRender(const RenderOptions& options, PF_EffectEntryFunc entry) {
  // Everything that can be checked without pixels comes first.
  std::vector<ControlSetting> settings;
  for (const std::string& text : options.settings) settings.push_back(ParseControlSetting(text));

  const standalone::HostSettings host_settings = HostSettingsFor(options);
  const NonFinite nonfinite = options.keep_nonfinite ? NonFinite::kKeep : NonFinite::kContain;
  const std::unique_ptr<LayerSource> source =
      MakeLayerSource(options.input, options.frame_offset, nonfinite, options.input_layer);
  const std::vector<OutputFrame> frames = PlanRender(options, *source, host_settings);

  // Every input frame's header, then the outputs: none may land on an input, the folder must take files.
  const LayerFormat layer_format = source->Prepare(frames);
  RefuseOverwritingInputs(source->Files(frames), frames);
  const PixelDepth depth = RenderDepthFor(options, layer_format.natural_depth);
  CheckOutputWritable(frames.front().path);
  const std::optional<InputLayer>& file_layer = layer_format.file_layer;
  OutputFormat format = OutputFormatFor(frames.front().path, options, depth, file_layer ? &*file_layer : nullptr);
  format.nonfinite = nonfinite;
  const std::uint64_t frame_bytes = static_cast<std::uint64_t>(layer_format.width) * layer_format.height *
                                    standalone::BytesPerPixel(depth);
  const PipelineLimits limits = PipelineLimitsFor(options.threads, frame_bytes);
  ImageFileSink sink(format, limits.parallel_writes, [&](const OutputFrame& frame) { return source->Header(frame); });

  const ProgressStyle style = Progress::StyleFor(options.quiet);
  for (const std::string& note : layer_format.notes) std::fprintf(stderr, "lumivane: note: %s\n", note.c_str());
  std::vector<OutputFrame> to_render;
  std::vector<const OutputFrame*> skipped;
  for (const OutputFrame& frame : frames) {
    if (options.skip_existing && sink.Exists(frame)) {
      skipped.push_back(&frame);
    } else {
      to_render.push_back(frame);
    }
  }

  Host host(entry);
  CheckEffect(host.GlobalSetup(), "in global setup");
  CheckEffect(host.ParamsSetup(), "registering its controls");
  host.params().ResolvePointDefaults(layer_format.width, layer_format.height);
  ApplyControlSettings(host.params(), settings, depth, LayerSize{layer_format.width, layer_format.height},
                       host_settings);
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

  PipelineTotals totals;
  double seconds = 0;
  {
    Progress progress(static_cast<std::int64_t>(to_render.size()), static_cast<std::int64_t>(frames.size()), style);
    for (const OutputFrame* frame : skipped) progress.Skipped(*frame);
    const bool several = frames.size() > 1;
    const RenderStage render = [&](const OutputFrame& frame, const standalone::HostWorld& layer,
                                   standalone::HostWorld& out) {
      standalone::FrameRequest request;
      request.layer = &layer;
      request.time = frame.ticks;
      request.path = options.path;
      CheckEffect(host.RenderFrame(request, &out),
                  several ? "rendering frame " + std::to_string(frame.number) : std::string("rendering"));
    };
    totals = RunPipeline(to_render, *source, depth, render, sink, limits,
                         [&](const OutputFrame& frame) { progress.Written(frame); });
    seconds = progress.elapsed_seconds();
  }
  if (style != ProgressStyle::kNone) {
    RenderSummary summary;
    summary.written = totals.frames_written;
    summary.skipped = static_cast<std::int64_t>(skipped.size());
    summary.seconds = seconds;
    if (!to_render.empty()) {
      summary.first_path = to_render.front().path;
      summary.last_path = to_render.back().path;
    }
    summary.width = totals.width;
    summary.height = totals.height;
    summary.bytes = totals.bytes_written;
    std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
  }
}

}  // namespace lumivane::cli
