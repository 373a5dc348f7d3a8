/*
 * Decides how YUV samples map to RGB and builds libswscale contexts that follow the decision. Tags
 * should pass through ResolveYuvColour before they reach NewConversion, because further down an
 * unspecified matrix falls to BT.601 and an unspecified range to limited. Nothing is kept between
 * calls, and a finished context belongs to the caller.
 */
#include "cli/video/VideoColour.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <new>
#include <stdexcept>

namespace lumivane::cli::video {
namespace {

// These formats state full range by themselves, so they need no range tag to count as full range.
bool IsJpegRangeFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
      return true;
    default:
      return false;
  }
}

// libswscale's coefficient tables are indexed by the same numbers as AVColorSpace for the
// matrices it knows (BT.709, FCC, BT.601 as BT.470BG/SMPTE 170M, SMPTE 240M, BT.2020).
const int* CoefficientsOf(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT709:
      return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_FCC:
      return sws_getCoefficients(SWS_CS_FCC);
    case AVCOL_SPC_SMPTE240M:
      return sws_getCoefficients(SWS_CS_SMPTE240M);
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return sws_getCoefficients(SWS_CS_BT2020);
    default:
      return sws_getCoefficients(SWS_CS_ITU601);
  }
}

}  // namespace

bool IsYuvFormat(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  // Asking for three components shuts out grey, with or without alpha. An unknown format has no
  // descriptor and counts as not YUV.
  return descriptor != nullptr && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
}

ColourTags ResolveYuvColour(const ColourTags& tagged, AVPixelFormat format, int width, int height) {
  ColourTags resolved = tagged;
  if (resolved.matrix == AVCOL_SPC_UNSPECIFIED || resolved.matrix == AVCOL_SPC_RESERVED ||
      resolved.matrix == AVCOL_SPC_RGB) {
    // Both limits are exclusive: 1280x720 passes on width and gets BT.709, while 1024x576 passes
    // neither test and gets BT.601. An RGB matrix tag on YUV samples lands here too, as it names
    // no usable matrix.
    const bool hd = width > 1024 || height > 576;
    resolved.matrix = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  }
  if (resolved.range == AVCOL_RANGE_UNSPECIFIED) {
    resolved.range = IsJpegRangeFormat(format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  }
  return resolved;
}

void SetYuvConversion(SwsContext* context, const ColourTags& yuv, bool yuv_is_source) {
  const int* yuv_table = CoefficientsOf(yuv.matrix);
  const int yuv_full = yuv.range == AVCOL_RANGE_JPEG ? 1 : 0;
  // The RGB side's table is not used; its range is full.
  const int* rgb_table = sws_getCoefficients(SWS_CS_DEFAULT);
  // The source side's table and range come first, so the two calls swap sides. Brightness 0 with
  // contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, adds no adjustment of
  // its own.
  const int code = yuv_is_source
                       ? sws_setColorspaceDetails(context, yuv_table, yuv_full, rgb_table, 1, 0, 1 << 16, 1 << 16)
                       : sws_setColorspaceDetails(context, rgb_table, 1, yuv_table, yuv_full, 0, 1 << 16, 1 << 16);
  if (code < 0) throw std::runtime_error("libswscale refused the YUV matrix and range");
}

ScaleContextPtr NewConversion(AVPixelFormat source, AVPixelFormat target, int width, int height,
                              const ColourTags& yuv) {
  ScaleContextPtr context(sws_alloc_context());
  if (!context) throw std::bad_alloc();
  SwsContext* c = context.get();
  // With a YUV source, chroma is interpolated to full width on the way out; otherwise chroma is
  // derived from all input pixels on the way in.
  const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | (IsYuvFormat(source) ? SWS_FULL_CHR_H_INT : SWS_FULL_CHR_H_INP);
  if (av_opt_set_int(c, "srcw", width, 0) < 0 || av_opt_set_int(c, "srch", height, 0) < 0 ||
      av_opt_set_int(c, "src_format", source, 0) < 0 || av_opt_set_int(c, "dstw", width, 0) < 0 ||
      av_opt_set_int(c, "dsth", height, 0) < 0 || av_opt_set_int(c, "dst_format", target, 0) < 0 ||
      av_opt_set_int(c, "sws_flags", flags, 0) < 0 || av_opt_set_int(c, "threads", 0, 0) < 0 ||
      sws_init_context(c, nullptr, nullptr) < 0) {
    return nullptr;
  }
  // Set after initialisation, on a context that already knows its formats. If both sides were YUV,
  // only the source side would get the tags.
  if (IsYuvFormat(source))
    SetYuvConversion(c, yuv, true);
  else if (IsYuvFormat(target))
    SetYuvConversion(c, yuv, false);
  return context;
}

}  // namespace lumivane::cli::video
