// The sound of a video source copied into a video output packet for packet, without decoding:
// each audio stream the output container can hold gets a stream of the same codec parameters, and
// its packets are written in time order beside the pictures. With a frame range, only the packets
// that overlap the range are kept (cut at packet boundaries), and every timestamp is shifted by
// the same amount as the pictures', so the first picture and its sound stay together.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/video/FfmpegObjects.h"

namespace lumivane::cli::video {

struct AudioCopy {
  std::string source_path;
  // The source time that becomes time 0 of the output (the first output frame's timestamp) and,
  // with `cut`, the end of the range (the end of the last frame), in `time_base` ticks.
  std::int64_t start = 0;
  std::int64_t end = 0;
  AVRational time_base{1, 1};
  bool cut = false;  // false: every packet is kept
};

using Warn = std::function<void(const std::string& message)>;

class AudioPassthrough {
 public:
  // Opens the source and adds its audio streams to `output` (before its header is written); each
  // stream the container cannot hold is left out with a warning that names it.
  AudioPassthrough(const AudioCopy& copy, AVFormatContext& output, const Warn& warn);
  AudioPassthrough(const AudioPassthrough&) = delete;
  AudioPassthrough& operator=(const AudioPassthrough&) = delete;

  // Writes the packets that come before `time` (in `time_base`, the output's time line).
  void WriteBefore(std::int64_t time, AVRational time_base);
  // Writes every packet left (to the end of the range).
  void WriteRest();

 private:
  // Reads the next kept packet into pending_; false at the end.
  bool ReadPending();
  void WritePending();

  AudioCopy copy_;
  AVFormatContext& output_;
  InputFormatPtr source_;
  std::vector<int> output_stream_of_;  // per source stream, -1 when not copied
  PacketPtr pending_;
  bool has_pending_ = false;
  bool ended_ = false;
};

}  // namespace lumivane::cli::video
