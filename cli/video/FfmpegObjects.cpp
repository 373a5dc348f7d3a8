/*
 * Creates FFmpeg objects already held by their owners and turns failures into exceptions.
 */
#include "cli/video/FfmpegObjects.h"

#include <new>

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli::video {

FramePtr NewFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

PacketPtr NewPacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

std::string FfmpegErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // For a code it does not know, av_strerror still writes a generic text, so its result needs no
  // check.
  av_strerror(code, text, sizeof text);
  return text;
}

// The level is global to the process.
void LogFfmpegErrorsOnly() { av_log_set_level(AV_LOG_ERROR); }

InputFormatPtr OpenInputFile(const std::string& path) {
  AVFormatContext* opened = nullptr;
  const int open_code = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
  if (open_code < 0)
    throw CliError(ErrorKind::kInput, "cannot read video " + Quoted(path) + ": " + FfmpegErrorText(open_code));
  // A failed open has already freed its context; from here the owner closes the file, also when
  // probing fails.
  InputFormatPtr input(opened);
  const int probe_code = avformat_find_stream_info(input.get(), nullptr);
  if (probe_code < 0)
    throw CliError(ErrorKind::kInput, "cannot read video " + Quoted(path) + ": " + FfmpegErrorText(probe_code));
  return input;
}

}  // namespace lumivane::cli::video
