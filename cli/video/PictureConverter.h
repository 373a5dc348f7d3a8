// Decoded pictures converted into the host's worlds through libswscale: YUV with the picture's
// matrix and range, RGB as it is, alpha where the format has it (opaque otherwise). One converter
// keeps its conversion and scratch frame from picture to picture, and is used by one thread at a
// time; several converters convert different pictures at once.
#pragma once

#include <string>

#include "cli/video/FfmpegObjects.h"
#include "cli/video/VideoColour.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::video {

class PictureConverter {
 public:
  // Converts `picture` (of the world's size) into `world` (any depth; straight alpha), YUV pictures
  // with `colour`'s matrix and range. Throws CliError naming `picture_name` when libswscale cannot
  // convert its pixel format.
  void Convert(const AVFrame& picture, const ColourTags& colour, standalone::HostWorld& world,
               const std::string& picture_name);

 private:
  // What a conversion was made for: a new one only when the pictures change format or colour.
  struct Key {
    AVPixelFormat source = AV_PIX_FMT_NONE, packed = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    bool operator==(const Key&) const = default;
  };
  ScaleContextPtr scale_;
  Key key_;
  FramePtr packed_;  // RGBA64 (or ARGB for 8-bit sources) scratch for 16-bit and float worlds
};

}  // namespace lumivane::cli::video
