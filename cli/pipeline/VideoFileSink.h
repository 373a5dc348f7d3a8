// Every rendered frame into one video file, in plan order (one writer; the encoder runs its own
// threads). The file is the temporary one of the render's atomic write: it is renamed into place
// only after Finish(), so a failed or interrupted render leaves nothing behind.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/pipeline/FrameSink.h"
#include "cli/video/VideoWriter.h"

namespace lumivane::cli {

class VideoFileSink : public FrameSink {
 public:
  // `format` gives everything but the frames' size and depth, which come with the first frame
  // (--downsample changes the size).
  VideoFileSink(std::string temp_path, std::string output, video::VideoEncoding encoding,
                video::VideoOutputFormat format, std::optional<video::AudioCopy> sound);

  // A video is written whole in one run: no frame of it is there before.
  bool Exists(const OutputFrame&) const override { return false; }
  std::uint64_t Write(const OutputFrame& frame, const standalone::HostWorld& pixels) override;
  int ParallelWrites() const override { return 1; }

  // Drains the encoder and closes the file.
  void Finish();

 private:
  std::string temp_path_;
  std::string output_;
  video::VideoEncoding encoding_;
  video::VideoOutputFormat format_;
  std::optional<video::AudioCopy> sound_;
  std::unique_ptr<video::VideoWriter> writer_;
};

}  // namespace lumivane::cli
