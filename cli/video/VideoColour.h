// The colour of video pixels: which YUV matrix and range a stream uses (as tagged, or the usual
// default for its size when untagged), and telling libswscale so (it assumes BT.601 limited range
// unless told otherwise).
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "cli/video/FfmpegObjects.h"

namespace lumivane::cli::video {

struct ColourTags {
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
};

// The matrix and range a YUV picture of this pixel format and size is decoded with: its tags where
// given; otherwise BT.709 for HD sizes (wider than 1024 or taller than 576) and BT.601 for SD, and
// limited range (full for the JPEG-style yuvj formats).
ColourTags ResolveYuvColour(const ColourTags& tagged, AVPixelFormat format, int width, int height);

// True for pixel formats whose samples are YUV (as opposed to RGB or grey).
bool IsYuvFormat(AVPixelFormat format);

// Sets the conversion between a YUV side of `matrix`/`range` and a full-range RGB side on a scale
// context; `yuv_is_source` says which way the context converts. Throws std::runtime_error if the
// context refuses.
void SetYuvConversion(SwsContext* context, const ColourTags& yuv, bool yuv_is_source);

// A context converting pictures of one size from `source` to `target` format, slices of rows on
// every core (libswscale's own threads; use it through sws_scale_frame), with the YUV side's
// matrix and range set where one side is YUV. Accurate rounding and full-resolution chroma
// interpolation: the conversion is part of the pixels the effect sees. Null if libswscale
// refuses the formats.
ScaleContextPtr NewConversion(AVPixelFormat source, AVPixelFormat target, int width, int height, const ColourTags& yuv);

}  // namespace lumivane::cli::video
