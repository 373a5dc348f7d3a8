/*
 * Turns a clip's frames into layers in two steps: StartLayer gets the decoded picture from the
 * reader, and the step it returns converts that picture, so conversions can overlap while decoding
 * stays in order. Worlds and converters are pooled between frames. InputFrame maps output numbers
 * to clip frames for layers, sound and timecode alike.
 */
#include "cli/pipeline/VideoFileSource.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "cli/video/VideoTime.h"

namespace lumivane::cli {

VideoFileSource::VideoFileSource(std::string path, std::int64_t frame_offset)
    : reader_(std::move(path)), frame_offset_(frame_offset) {}

LayerFormat VideoFileSource::Prepare(const std::vector<OutputFrame>& frames) {
  const video::VideoStreamInfo& stream = reader_.info();
  // Checks the whole plan: with 100 frames and an offset of 10, output frame 90 needs clip frame
  // 100 and is refused, as the last is 99.
  for (const OutputFrame& frame : frames) {
    const std::int64_t input = InputFrame(frame.number);
    if (input < 0 || input >= stream.frame_count) {
      throw CliError("output frame " + std::to_string(frame.number) + " needs frame " + std::to_string(input) + " of " +
                     Quoted(reader_.path()) + ", which holds frames 0 to " + std::to_string(stream.frame_count - 1) +
                     (frame_offset_ != 0 ? " (--frame-offset " + std::to_string(frame_offset_) + ")" : std::string()));
    }
  }
  LayerFormat format;
  format.width = stream.width;
  format.height = stream.height;
  format.channels = stream.has_alpha ? 4 : 3;
  format.natural_depth = stream.natural_depth;
  return format;
}

std::shared_ptr<const standalone::HostWorld> VideoFileSource::Layer(const OutputFrame& frame,
                                                                    standalone::PixelDepth depth) {
  return StartLayer(frame, depth)();
}

LayerSource::FinishLayer VideoFileSource::StartLayer(const OutputFrame& frame, standalone::PixelDepth depth) {
  const std::int64_t input = InputFrame(frame.number);
  // Shared ownership keeps the picture alive inside the returned step and leaves that step
  // copyable, which a captured unique_ptr would not.
  const std::shared_ptr<AVFrame> picture(reader_.ShareFrame(input).release(), video::FrameFree());
  return [this, picture, input, depth] {
    standalone::HostWorld world = spare_worlds_.Take();
    // A spare may have another size or depth, so it is reused only when all three match.
    if (world.depth() != depth || world.width() != reader_.info().width || world.height() != reader_.info().height) {
      world = standalone::HostWorld(depth, reader_.info().width, reader_.info().height);
    }
    std::unique_ptr<video::PictureConverter> converter = TakeConverter();
    try {
      reader_.ConvertFrame(*picture, input, world, *converter);
    } catch (...) {
      // The converter returns to the pool on failure too; the world is simply freed as the
      // exception leaves.
      GiveBack(std::move(converter));
      throw;
    }
    GiveBack(std::move(converter));
    return spare_worlds_.Lend(std::move(world));
  };
}

std::unique_ptr<video::PictureConverter> VideoFileSource::TakeConverter() {
  std::lock_guard lock(converters_mutex_);
  if (converters_.empty()) return std::make_unique<video::PictureConverter>();
  std::unique_ptr<video::PictureConverter> converter = std::move(converters_.back());
  converters_.pop_back();
  return converter;
}

void VideoFileSource::GiveBack(std::unique_ptr<video::PictureConverter> converter) {
  std::lock_guard lock(converters_mutex_);
  // GiveBack also runs while a conversion error is being handled, and an exception escaping from
  // here would replace that error.
  try {
    converters_.push_back(std::move(converter));
  } catch (const std::bad_alloc&) {
    // Not kept: the next frame makes a new one.
  }
}

std::optional<FrameRange> VideoFileSource::FramesAvailable() const {
  // The range is in output numbers: for 100 frames, an offset of 10 gives 0 to 89, an offset of
  // -10 gives 10 to 109, and an offset of 100 leaves none.
  const std::int64_t first = std::max<std::int64_t>(0, -frame_offset_);
  const std::int64_t last = reader_.info().frame_count - 1 - frame_offset_;
  if (last < first) {
    throw CliError("--frame-offset " + std::to_string(frame_offset_) + " leaves no frame of " + Quoted(reader_.path()) +
                   ", which holds " + std::to_string(reader_.info().frame_count));
  }
  return FrameRange{first, last};
}

video::AudioCopy VideoFileSource::SoundFor(std::int64_t first, std::int64_t last, bool cut) const {
  const video::VideoStreamInfo& stream = reader_.info();
  video::AudioCopy copy;
  copy.source_path = reader_.path();
  copy.time_base = reader_.time_base();
  copy.start = reader_.FrameTimestamp(InputFrame(first));
  // The end is one frame past the start of the last frame, so that frame's own duration is
  // included: 25 frames at 25 per second span a full second.
  copy.end = reader_.FrameTimestamp(InputFrame(last)) + video::FrameTicks(1, stream.frame_rate, copy.time_base);
  copy.cut = cut;
  return copy;
}

std::string VideoFileSource::TimecodeOf(std::int64_t number) const {
  const video::VideoStreamInfo& stream = reader_.info();
  if (stream.timecode.empty()) return "";
  AVTimecode timecode{};
  // Text that does not parse as a timecode is returned unchanged, the same for every frame.
  if (av_timecode_init_from_string(&timecode, stream.frame_rate, stream.timecode.c_str(), nullptr) < 0)
    return stream.timecode;
  char text[AV_TIMECODE_STR_SIZE] = {};
  // Counts on from the clip's starting timecode: 01:00:00:00 at 25 frames per second gives
  // 01:00:01:05 for clip frame 30.
  return av_timecode_make_string(&timecode, text, static_cast<int>(InputFrame(number)));
}

}  // namespace lumivane::cli
