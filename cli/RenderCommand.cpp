/*
 * Carries out one render command, from parsed options to finished files and a summary line.
 * Settings, input headers, frame plan and output are checked first, so a bad request fails before
 * the effect is set up or a frame is rendered. The layer source then feeds the pipeline, which
 * calls the host for each frame and hands the result to an image or a video sink. The host
 * settings tie the steps together: a video input changes them before frames are planned, and the
 * effect renders with the same values.
 */
#include "cli/RenderCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/AtomicOutput.h"
#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/FramePattern.h"
#include "cli/OutputFormat.h"
#include "cli/Progress.h"
#include "cli/RenderSetup.h"
#include "cli/TextParsing.h"
#include "cli/pipeline/FramePlan.h"
#include "cli/pipeline/ImageFileSink.h"
#include "cli/pipeline/InputOverwriteCheck.h"
#include "cli/pipeline/LayerSources.h"
#include "cli/pipeline/RenderPipeline.h"
#include "cli/pipeline/VideoFileSink.h"
#include "cli/pipeline/VideoFileSource.h"
#include "cli/video/MovieNames.h"
#include "cli/video/VideoTime.h"

namespace lumivane::cli {
namespace {

using standalone::Host;
using standalone::PixelDepth;

// The frames to render: --frames, else a sequence's frames on disk, else the one frame at --time.
std::vector<OutputFrame> PlanRender(const RenderOptions& options, const LayerSource& source,
                                    const standalone::HostSettings& settings) {
  // Stays empty when --time is given without --frames, or when the source reports no frames of its
  // own; PlanFrames then works from the time option.
  std::optional<FrameRange> range;
  if (options.frames) {
    range = ParseFrameRange(*options.frames);
  } else if (!options.time) {
    range = source.FramesAvailable();
    if (range && !FramePattern::Find(options.output) && !video::IsMovieName(options.output)) {
      if (range->count() > 1) {
        throw CliError("the input sequence has " + std::to_string(range->count()) + " frames but the output " +
                       Quoted(options.output) +
                       " has no frame pattern: name the output with a run of '#' (rays.####.exr), or pick one "
                       "frame with --time");
      }
      // A lone sequence frame may go to a plain output name. Its number becomes a time: frame 1001
      // at 24 fps is planned at 1001 / 24 = 41.708 s.
      return PlanFrames(options.output, std::nullopt, static_cast<double>(range->first) / options.fps, settings);
    }
  }
  return PlanFrames(options.output, range, options.time, settings);
}

// A video input sets the host's time base (its exact rate) and, unless --pixel-aspect says
// otherwise, the pixel aspect.
void TakeVideoTiming(const RenderOptions& options, const VideoFileSource& video, standalone::HostSettings& settings) {
  const video::VideoStreamInfo& stream = video.info();
  // `fps` holds a value even when the user gave none, so a separate flag tells whether --fps was
  // used.
  if (options.fps_given) {
    throw CliError("--fps does not apply to a video input: its frames keep the clip's own rate (" +
                   video::FormatRate(stream.frame_rate) + " fps)");
  }
  const video::HostTimeBase base = video::HostTimeBaseFor(stream.frame_rate);
  settings.time_scale = base.time_scale;
  settings.time_step = base.time_step;
  // The option counts as untouched while it equals the value in a fresh RenderOptions; only then
  // does the clip's aspect replace it.
  if (options.pixel_aspect == RenderOptions().pixel_aspect) {
    settings.pixel_aspect_ratio =
        PF_RationalScale{stream.pixel_aspect.num, static_cast<A_u_long>(stream.pixel_aspect.den)};
  }
}

// What a video output keeps of its input: the rate, pixel aspect, colour tags, timecode and sound
// of a video; the render's own rate and aspect otherwise.
video::VideoOutputFormat VideoOutputFor(const std::vector<OutputFrame>& frames, const LayerSource& source,
                                        const standalone::HostSettings& settings, PixelDepth depth) {
  video::VideoOutputFormat format;
  // Ticks per second over ticks per frame give the frame rate, reduced to lowest terms: 24000 over
  // 1000 becomes 24/1, while 30000 over 1001 stays as it is. The bound keeps both numbers within
  // an int.
  av_reduce(&format.frame_rate.num, &format.frame_rate.den, settings.time_scale, settings.time_step, 1 << 30);
  format.pixel_aspect = AVRational{settings.pixel_aspect_ratio.num, static_cast<int>(settings.pixel_aspect_ratio.den)};
  format.depth = depth;
  // A clip's own rate replaces the one worked out from the time base. The timecode is taken at the
  // first planned frame, so a partial range starts at its own timecode and not at the clip's.
  // `frames` must not be empty here.
  if (const VideoFileSource* video = source.AsVideo()) {
    format.frame_rate = video->info().frame_rate;
    format.colour = video->info().colour;
    format.timecode = video->TimecodeOf(frames.front().number);
  }
  return format;
}

// Flags that mean nothing for a video output are refused, not ignored.
void CheckVideoOutputOptions(const RenderOptions& options) {
  if (options.bits) throw CliError("--bits applies to image outputs: a video's codec sets its channel depth");
  if (options.skip_existing) {
    throw CliError("--skip-existing applies to image sequences: a video output is written whole in one run");
  }
}

}  // namespace

void RunRender(const RenderOptions& options, PF_EffectEntryFunc entry) {
  // Everything that can be checked without pixels comes first.
  std::vector<ControlSetting> settings;
  // Parsed before any input is opened, so a malformed setting is reported first; the values are
  // applied only once the effect has registered its controls.
  for (const std::string& text : options.settings) settings.push_back(ParseControlSetting(text));

  standalone::HostSettings host_settings = HostSettingsFor(options);
  const bool video_output = video::IsMovieName(options.output);
  if (video_output) CheckVideoOutputOptions(options);
  const NonFinite nonfinite = options.keep_nonfinite ? NonFinite::kKeep : NonFinite::kContain;
  const std::unique_ptr<LayerSource> source =
      MakeLayerSource(options.input, options.frame_offset, nonfinite, options.input_layer);
  // Must come before PlanRender, which is given these settings to plan the frames: with the old
  // time base a clip's frames would be planned at the wrong rate.
  if (const VideoFileSource* video = source->AsVideo()) TakeVideoTiming(options, *video, host_settings);
  const std::vector<OutputFrame> frames = PlanRender(options, *source, host_settings);

  // Every input frame's header, then the outputs: none may land on an input, the folder must take files.
  const LayerFormat layer_format = source->Prepare(frames);
  RefuseOverwritingInputs(source->Files(frames), frames);
  // A video renders at 8 bits from 8-bit sources and at 16 from deeper ones (10 and 12 bits fit
  // the host's 16-bit pixels); image files follow the command's rule for files.
  const PixelDepth depth = source->AsVideo() != nullptr && !options.depth
                               ? layer_format.natural_depth
                               : RenderDepthFor(options, layer_format.natural_depth);
  CheckOutputWritable(frames.front().path);
  // Each factor is widened before the multiplication, so a huge layer does not overflow an int. A
  // 1920x1080 layer at 16 bytes a pixel makes 33177600 bytes.
  const std::uint64_t frame_bytes = static_cast<std::uint64_t>(layer_format.width) *
                                    static_cast<std::uint64_t>(layer_format.height) * standalone::BytesPerPixel(depth);
  const PipelineLimits limits = PipelineLimitsFor(options.threads, frame_bytes);
  // Left empty for a video output; the skip test below relies on that.
  std::optional<ImageFileSink> image_sink;
  video::VideoOutputFormat video_format;
  if (video_output) {
    video_format = VideoOutputFor(frames, *source, host_settings, depth);
    // The encoder and container are checked for the layer's size; the rendered size (which
    // --downsample changes) is checked again with the first frame.
    video_format.width = layer_format.width;
    video_format.height = layer_format.height;
    video::VideoWriter::Check(options.output, options.video, video_format);
  } else {
    const std::optional<InputLayer>& file_layer = layer_format.file_layer;
    // The first frame's path decides the format for the whole sequence.
    OutputFormat format = OutputFormatFor(frames.front().path, options, depth, file_layer ? &*file_layer : nullptr);
    format.nonfinite = nonfinite;
    // The sink keeps a callback that refers to `source`, so the source must outlive it; being
    // declared earlier, it is destroyed later.
    image_sink.emplace(format, limits.parallel_writes, [&](const OutputFrame& frame) { return source->Header(frame); });
  }

  const ProgressStyle style = Progress::StyleFor(options.quiet);
  for (const std::string& note : layer_format.notes) std::fprintf(stderr, "lumivane: note: %s\n", note.c_str());
  std::vector<OutputFrame> to_render;
  std::vector<const OutputFrame*> skipped;
  for (const OutputFrame& frame : frames) {
    if (options.skip_existing && image_sink && image_sink->Exists(frame)) {
      // Points into `frames`, which is const and outlives the list, so the pointer stays valid.
      skipped.push_back(&frame);
    } else {
      to_render.push_back(frame);
    }
  }

  Host host(entry);
  // The order matters: ParamsSetup registers the controls, and only then can point defaults be
  // resolved against the layer's size and the user's settings be laid over them.
  CheckEffect(host.GlobalSetup(), "in global setup");
  CheckEffect(host.ParamsSetup(), "registering its controls");
  host.params().ResolvePointDefaults(layer_format.width, layer_format.height);
  ApplyControlSettings(host.params(), settings, depth, LayerSize{layer_format.width, layer_format.height},
                       host_settings);
  host.settings() = host_settings;

  PipelineTotals totals;
  double seconds = 0;
  {
    // The bar counts towards the frames still to render, while printed lines number frames within
    // the whole plan: with 12 of 96 skipped, the bar ends at 84/84 and the lines still say /96.
    // The enclosing block destroys `progress` before the summary is printed, which clears the bar,
    // also when an exception leaves the block.
    Progress progress(static_cast<std::int64_t>(to_render.size()), static_cast<std::int64_t>(frames.size()), style);
    for (const OutputFrame* frame : skipped) progress.Skipped(*frame);
    // Taken from the whole plan, so an error names its frame even when skipping has left just one
    // to render.
    const bool several = frames.size() > 1;
    const RenderStage render = [&](const OutputFrame& frame, const standalone::HostWorld& layer,
                                   standalone::HostWorld& out) {
      standalone::FrameRequest request;
      // The request borrows the pipeline's layer for this one call and is gone when the frame
      // returns.
      request.layer = &layer;
      request.time = frame.ticks;
      request.path = options.path;
      CheckEffect(host.RenderFrame(request, &out),
                  several ? "rendering frame " + std::to_string(frame.number) : std::string("rendering"));
    };
    const auto run = [&](FrameSink& sink) {
      return RunPipeline(to_render, *source, depth, render, sink, limits,
                         [&](const OutputFrame& frame) { progress.Written(frame); });
    };
    if (video_output) {
      std::optional<video::AudioCopy> sound;
      if (const VideoFileSource* video = source->AsVideo()) {
        const std::int64_t first = video->InputFrame(frames.front().number);
        const std::int64_t last = video->InputFrame(frames.back().number);
        // True when the planned frames do not cover the whole clip: for 240 frames, 0 to 239 gives
        // false and 10 to 239 gives true.
        sound = video->SoundFor(frames.front().number, frames.back().number,
                                first != 0 || last != video->info().frame_count - 1);
      }
      WriteAtomically(options.output, [&](const std::string& temp) {
        // The sink lives inside the callback and writes to the temporary name. Finish is reached
        // only after the pipeline has run through; an exception from a frame leaves the callback
        // without it.
        VideoFileSink sink(temp, options.output, options.video, video_format, sound);
        totals = run(sink);
        sink.Finish();
      });
      // The encoder holds frames back until the end: the file's size is the true count.
      std::error_code error;
      // The overload with an error code does not throw: if the size cannot be read, the pipeline's
      // own byte total stands and the finished render does not fail over its summary.
      const std::uintmax_t size = std::filesystem::file_size(options.output, error);
      if (!error) totals.bytes_written = static_cast<std::uint64_t>(size);
    } else {
      totals = run(*image_sink);
    }
    seconds = progress.elapsed_seconds();
  }
  if (style != ProgressStyle::kNone) {
    RenderSummary summary;
    summary.written = totals.frames_written;
    summary.skipped = static_cast<std::int64_t>(skipped.size());
    summary.seconds = seconds;
    // When every frame was skipped the list is empty and has no front or back; the paths then stay
    // empty and SummaryLine leaves them out.
    if (!to_render.empty()) {
      summary.first_path = to_render.front().path;
      summary.last_path = to_render.back().path;
    }
    // The size comes from the pipeline's totals, not from the layer, because --downsample makes
    // the two differ.
    summary.width = totals.width;
    summary.height = totals.height;
    summary.bytes = totals.bytes_written;
    std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
  }
}

}  // namespace lumivane::cli
