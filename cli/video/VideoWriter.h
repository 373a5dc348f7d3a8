// Rendered frames encoded into a video file through FFmpeg's libavcodec and libavformat, with the
// source's sound copied beside them (AudioPassthrough).
//
// The constructor settles everything (encoder, pixel format, container, sound streams) and writes
// the file's header, so a bad choice fails before the first frame. Frames are written in order at
// the given rate; Finish() drains the encoder and closes the file. A writer destroyed without
// Finish() leaves an incomplete file, which the caller removes (the command writes to a temporary
// file and renames it only after Finish()).
//
// The encoder runs on a thread of its own: WriteFrame converts the world into the encoder's pixel
// format and hands the picture over, so the next frame converts while this one encodes, and the
// encoder (the slowest stage of a render to H.264) never waits for a conversion.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
  std::string timecode;                                       // of the first frame written (HH:MM:SS:FF); empty: none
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

  // Converts the next frame (the format's size and depth, straight alpha) and queues it for the
  // encoder; the world may be reused once it returns. Returns the bytes that reached the file
  // since the previous call (the encoder holds some frames back). Throws CliError, also for a
  // failure of the encoder on an earlier frame.
  std::uint64_t WriteFrame(const standalone::HostWorld& world);
  // The same for a picture already in the encoder's pixel format and of the format's size (a
  // decoder's, passed on unconverted); the writer keeps a reference to its pixels.
  std::uint64_t WritePicture(const AVFrame& picture);

  // The checks of the constructor that need no file: encoder, container and picture size.
  // Throws CliError.
  static EncoderChoice Check(const std::string& shown_path, const VideoEncoding& encoding,
                             const VideoOutputFormat& format);
  // Encodes the frames still queued, drains the encoder, writes the rest of the sound and the
  // file's index, and closes the file.
  void Finish();

 private:
  // The encoder thread: encodes queued pictures in order until told to stop; keeps its first
  // failure for the writing thread.
  void EncodeQueued();
  // A picture of the encoder's format to convert into: a spare one, or a new one while fewer
  // than kPictures exist; waits while all are queued.
  FramePtr TakePicture();
  // Stops the encoder thread once the queue is encoded (or at once when `abandon`) and rethrows
  // its failure.
  void StopEncoding(bool abandon);
  void RethrowEncodeFailure();
  // Queues a converted picture for the encoder thread, as frame next_pts_.
  std::uint64_t QueuePicture(FramePtr picture);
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
  FramePtr packed_;  // for worlds libswscale cannot read as they are
  ColourTags tags_;  // written with every picture
  PacketPtr packet_;
  std::int64_t next_pts_ = 0;
  std::int64_t bytes_reported_ = 0;
  std::atomic<std::int64_t> bytes_in_file_{0};
  bool warned_alpha_ = false;
  bool finished_ = false;

  // Pictures converted and waiting for the encoder thread, and spare ones, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FramePtr> queued_;
  std::vector<FramePtr> spare_;
  int pictures_made_ = 0;
  bool stop_ = false;     // no more pictures will come
  bool abandon_ = false;  // stop without encoding what is queued
  std::exception_ptr encode_failure_;
  std::thread encoder_thread_;
};

}  // namespace lumivane::cli::video
