// Which encoder, profile and pixel format a video output gets: by default from the file's
// extension (.mp4 H.264, .mov ProRes 4444 with alpha, .mkv FFV1 with alpha), otherwise as named by
// --codec. Everything here is decided before the first frame, so a codec the container cannot
// hold is refused before any work.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <optional>
#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli::video {

// What the user asked for on the command line.
struct VideoEncoding {
  std::string codec;       // --codec; empty: the container's default
  std::optional<int> crf;  // --crf
  std::string bitrate;     // --bitrate (e.g. "8M"); empty: none
};

struct EncoderChoice {
  const AVCodec* encoder = nullptr;
  std::string profile;  // the encoder's "profile" option, empty for its default
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  bool carries_alpha = false;
  std::string name;  // as the user would call it, for messages ("prores4444", "h264")
};

// The muxer for the output path's extension. Throws CliError for an extension no muxer takes.
const AVOutputFormat& ContainerFor(const std::string& path);

// Throws CliError naming the problem: an unknown codec name, a codec the container cannot hold,
// an option the codec does not take. `depth` is the depth of the frames to be written.
EncoderChoice ChooseEncoder(const AVOutputFormat& container, const std::string& path, const VideoEncoding& encoding,
                            standalone::PixelDepth depth);

// The message for a --bitrate value that is not a bit rate: ChooseEncoder's check and the encoder's
// own refusal of the value say the same.
std::string NotABitRateMessage(const std::string& bitrate);

}  // namespace lumivane::cli::video
