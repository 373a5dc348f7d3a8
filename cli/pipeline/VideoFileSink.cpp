/*
 * Feeds the rendered frames to one video writer, which the first Write creates because size and
 * depth are known only from that frame's pixels. Finish belongs after the last Write. Nothing here
 * is locked, so writes must come one at a time.
 */
#include "cli/pipeline/VideoFileSink.h"

#include <cstdio>

namespace lumivane::cli {

VideoFileSink::VideoFileSink(std::string temp_path, std::string output, video::VideoEncoding encoding,
                             video::VideoOutputFormat format, std::optional<video::AudioCopy> sound)
    : temp_path_(std::move(temp_path)),
      output_(std::move(output)),
      encoding_(std::move(encoding)),
      format_(std::move(format)),
      sound_(std::move(sound)) {}

std::uint64_t VideoFileSink::Write(const OutputFrame&, const standalone::HostWorld& pixels) {
  if (!writer_) {
    format_.width = pixels.width();
    format_.height = pixels.height();
    format_.depth = pixels.depth();
    writer_ = std::make_unique<video::VideoWriter>(
        temp_path_, output_, encoding_, format_, sound_,
        [](const std::string& warning) { std::fprintf(stderr, "lumivane: warning: %s\n", warning.c_str()); });
  }
  return writer_->WriteFrame(pixels);
}

void VideoFileSink::Finish() {
  // When no frame was written there is no writer, and nothing to close.
  if (writer_) writer_->Finish();
}

}  // namespace lumivane::cli
