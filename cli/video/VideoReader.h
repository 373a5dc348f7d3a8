// A video file's picture stream, decoded frame by frame into the host's worlds, through FFmpeg's
// libavformat, libavcodec and libswscale.
//
// Frame N is the N-th frame in presentation order, from 0. Opening reads the stream's packet
// timestamps once (no decoding) to count the frames exactly and to refuse a variable frame rate:
// every frame must lie on the grid of the stream's rate, one frame per step, so that frame N is at
// N / rate seconds and the host's time base stays exact.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "cli/video/FfmpegObjects.h"
#include "cli/video/PictureConverter.h"
#include "cli/video/VideoColour.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::video {

struct VideoStreamInfo {
  int width = 0;
  int height = 0;
  AVRational frame_rate{0, 1};    // frames per second, exact (24000/1001 for 23.976)
  AVRational pixel_aspect{1, 1};  // width / height of one pixel
  std::int64_t frame_count = 0;
  int bits_per_channel = 8;  // of the coded samples
  bool has_alpha = false;
  std::string codec_name;
  ColourTags colour;     // as tagged in the stream (unspecified where it says nothing)
  std::string timecode;  // of frame 0 (HH:MM:SS:FF), empty when the file has none
  // The render depth that keeps the stream's precision: 8 for 8-bit sources, 16 above.
  standalone::PixelDepth natural_depth = standalone::PixelDepth::k8;
};

class VideoReader {
 public:
  // Opens the file's first picture stream. Throws CliError (naming the file and the problem) for a
  // file that cannot be read, has no picture stream, has an undecodable codec, a variable frame
  // rate, or ends before the frames its index declares.
  explicit VideoReader(std::string path);
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  const VideoStreamInfo& info() const { return info_; }
  const std::string& path() const { return path_; }

  // Presentation time of frame `index` in the stream's time base.
  std::int64_t FrameTimestamp(std::int64_t index) const {
    return frame_timestamps_.at(static_cast<std::size_t>(index));
  }
  AVRational time_base() const;

  // Decodes frame `index` into `world` (the stream's size, any depth; straight alpha, opaque where
  // the codec carries none). Reading frames in increasing order decodes forward; going back or
  // far ahead seeks to the key frame before the frame first. Throws CliError naming the frame and
  // its time when it cannot be decoded.
  void ReadFrame(std::int64_t index, standalone::HostWorld& world);

  // Frame `index` as the decoder gives it (the stream's own pixel format), valid until the next
  // read; found and checked as by ReadFrame. For passing pictures on without converting them.
  const AVFrame& DecodeFrame(std::int64_t index);
  // The same as a reference of its own, which stays valid after later reads: the picture can be
  // converted on another thread while the next one decodes.
  FramePtr ShareFrame(std::int64_t index);

  // Converts `picture`, frame `index` of this stream (from DecodeFrame or ShareFrame), into
  // `world` as ReadFrame does, with `converter`. Safe on several threads at once, each with a
  // converter of its own, while another thread decodes.
  void ConvertFrame(const AVFrame& picture, std::int64_t index, standalone::HostWorld& world,
                    PictureConverter& converter) const;

 private:
  void ScanTimestamps();
  void SeekBefore(std::int64_t index);
  // The next decoded frame in presentation order, or false at the end of the stream.
  bool DecodeNext(std::int64_t wanted);
  // The frame a decoding error belongs to: the earliest pending one, else `fallback`.
  std::int64_t FailedFrame(std::int64_t fallback) const;
  std::int64_t IndexOfTimestamp(std::int64_t timestamp) const;
  // The frame's own colour tags where it has them, else the stream's.
  ColourTags FrameColour(const AVFrame& frame) const;
  std::string FrameName(std::int64_t index) const;

  std::string path_;
  InputFormatPtr format_;
  CodecContextPtr decoder_;
  int stream_index_ = -1;
  VideoStreamInfo info_;
  std::vector<std::int64_t> frame_timestamps_;  // sorted: presentation order
  FramePtr decoded_;
  std::int64_t decoded_index_ = -1;  // index of the frame in decoded_, -1 when none
  // Frames whose packets went to the decoder and have not come out yet. A threaded decoder reports
  // a damaged packet on a later call, so an error names the earliest of these, not the packet at hand.
  std::vector<std::int64_t> pending_frames_;
  PacketPtr packet_;
  bool input_ended_ = false;
  PictureConverter converter_;  // for ReadFrame
};

}  // namespace lumivane::cli::video
