// Layers from a video file: output frame N takes the clip's frame N + offset, decoded in plan
// order one frame at a time (the decoder runs its own threads), so a frame range seeks once and
// then decodes forward. The decoded pictures convert to RGB on several readers at once: the
// conversion costs more than the decoding and would otherwise be one long chain. The layers'
// worlds are reused once the render lets them go: a clip of any length allocates the same few
// frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/pipeline/LayerSource.h"
#include "cli/pipeline/SpareWorlds.h"
#include "cli/video/AudioPassthrough.h"
#include "cli/video/VideoReader.h"

namespace lumivane::cli {

class VideoFileSource : public LayerSource {
 public:
  // Opens the clip (its header and packet index). Throws CliError for a file that is no usable video.
  VideoFileSource(std::string path, std::int64_t frame_offset);

  LayerFormat Prepare(const std::vector<OutputFrame>& frames) override;
  std::shared_ptr<const standalone::HostWorld> Layer(const OutputFrame& frame, standalone::PixelDepth depth) override;
  // Decodes the frame; the step it returns converts it.
  FinishLayer StartLayer(const OutputFrame& frame, standalone::PixelDepth depth) override;
  int ParallelReads() const override { return kConversionsAtOnce; }
  std::vector<std::string> Files(const std::vector<OutputFrame>&) const override { return {reader_.path()}; }
  // Every frame of the clip.
  std::optional<FrameRange> FramesAvailable() const override;
  const VideoFileSource* AsVideo() const override { return this; }

  const video::VideoStreamInfo& info() const { return reader_.info(); }
  // The clip's frame that output frame `number` takes.
  std::int64_t InputFrame(std::int64_t number) const { return number + frame_offset_; }
  // The clip's sound for output frames [first, last]; cut to them when `cut`, whole otherwise.
  video::AudioCopy SoundFor(std::int64_t first, std::int64_t last, bool cut) const;
  // The timecode of output frame `number`, from the clip's; empty when the clip has none.
  std::string TimecodeOf(std::int64_t number) const;

 private:
  static constexpr int kConversionsAtOnce = 3;

  // A converter kept from earlier frames, or a new one; handed back after each conversion.
  std::unique_ptr<video::PictureConverter> TakeConverter();
  void GiveBack(std::unique_ptr<video::PictureConverter> converter);

  video::VideoReader reader_;
  std::int64_t frame_offset_ = 0;
  SpareWorlds spare_worlds_;
  std::mutex converters_mutex_;
  std::vector<std::unique_ptr<video::PictureConverter>> converters_;
};

}  // namespace lumivane::cli
