// Rendered frames encoded into a video file through FFmpeg's libavcodec and libavformat, with the
// source's sound copied beside them (AudioPassthrough).
//
// The constructor settles everything (encoder, pixel format, container, sound streams) and writes
// the file's header, so a bad choice fails before the first frame. Frames are written in order at
// the given rate; Finish() drains the encoder and closes the file. A writer destroyed without
// Finish() leaves an incomplete file, which the caller removes (the command writes to a temporary
// file and renames it only after Finish()).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/video/AudioPassthrough.h"
#include "cli/video/FfmpegObjects.h"
#include "cli/video/VideoColour.h"
#include "cli/video/VideoEncoderChoice.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::video {

struct VideoOutputFormat {
  int width = 0;
  int height = 0;
  AVRational frame_rate{24, 1};
  AVRational pixel_aspect{1, 1};
  // The source's tags: YUV outputs keep its matrix and range (BT.709 limited when it has none) and
  // every output keeps its primaries and transfer (BT.709 when it has none).
  ColourTags colour;
  std::string timecode;  // of the first frame written (HH:MM:SS:FF); empty: none
  standalone::PixelDepth depth = standalone::PixelDepth::k8;  // of the worlds given to WriteFrame
};

class VideoWriter {
 public:
  // `path` is the file written; `shown_path` names the output in messages. Throws CliError.
  VideoWriter(const std::string& path, const std::string& shown_path, const VideoEncoding& encoding,
              const VideoOutputFormat& format, const std::optional<AudioCopy>& audio, Warn warn);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  const EncoderChoice& encoder() const { return choice_; }

  // Encodes the next frame (the format's size and depth, straight alpha); returns the bytes that
  // reached the file since the previous frame (the encoder holds some frames back).
  std::uint64_t WriteFrame(const standalone::HostWorld& world);

  // The checks of the constructor that need no file: encoder, container and picture size.
  // Throws CliError.
  static EncoderChoice Check(const std::string& shown_path, const VideoEncoding& encoding, const VideoOutputFormat& format);
  // Drains the encoder, writes the rest of the sound and the file's index, and closes the file.
  void Finish();

 private:
  void SendFrame(const AVFrame* frame);
  [[noreturn]] void FailWrite(int code) const;

  std::string shown_path_;
  VideoOutputFormat format_;
  Warn warn_;
  EncoderChoice choice_;
  OutputFormatPtr output_;
  CodecContextPtr encoder_;
  AVStream* stream_ = nullptr;
  std::unique_ptr<AudioPassthrough> audio_;
  ScaleContextPtr scale_;
  FramePtr packed_;
  FramePtr encoded_;
  PacketPtr packet_;
  std::int64_t next_pts_ = 0;
  std::int64_t bytes_reported_ = 0;
  bool warned_alpha_ = false;
  bool finished_ = false;
};

}  // namespace lumivane::cli::video
