/*
 * Turns one decoded picture into a host world: it resolves the colour, reuses or builds a
 * libswscale context, scales, and unpacks the result where needed. An 8-bit world is the scaler's
 * direct target, while deeper worlds go through packed_ and WorldFromPacked. scale_, key_ and
 * packed_ persist between calls and belong together, so a new key replaces the context and drops
 * the scratch frame.
 */
#include "cli/video/PictureConverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <stdexcept>

#include "cli/CliError.h"
#include "cli/video/PackedPixels.h"

namespace lumivane::cli::video {

using standalone::HostWorld;
using standalone::PixelDepth;

void PictureConverter::Convert(const AVFrame& picture, const ColourTags& colour, HostWorld& world,
                               const std::string& picture_name) {
  if (world.width() != picture.width || world.height() != picture.height)
    throw std::invalid_argument("world size differs from the picture's");
  const AVPixelFormat source = static_cast<AVPixelFormat>(picture.format);
  // Sources of up to 8 bits are converted at 8 bits and widened exactly; deeper ones at 16 bits.
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(source);
  const bool deep_source = layout != nullptr && layout->comp[0].depth > 8;
  // A 10-bit source going to a float world passes through RGBA64 and an 8-bit source through ARGB;
  // an 8-bit world takes ARGB whatever the source.
  const AVPixelFormat packed = world.depth() == PixelDepth::k8 || !deep_source ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGBA64;
  // Sources that are not YUV put default tags in the key, so a change in their tagging builds no
  // new context.
  const ColourTags yuv =
      IsYuvFormat(source) ? ResolveYuvColour(colour, source, picture.width, picture.height) : ColourTags{};
  const Key key{source, packed, picture.width, picture.height, yuv.matrix, yuv.range};
  if (!scale_ || !(key == key_)) {
    scale_ = NewConversion(source, packed, picture.width, picture.height, yuv);
    if (!scale_) {
      throw CliError(ErrorKind::kInput,
                     "cannot convert the pixels of " + picture_name + " (" + av_get_pix_fmt_name(source) + ")");
    }
    // Stored only once the context exists: after a failure scale_ is null, so the next call tries
    // again.
    key_ = key;
    packed_.reset();
  }
  // 8-bit worlds are ARGB in memory: the conversion writes straight into them.
  FramePtr over_world;
  if (world.depth() == PixelDepth::k8) {
    over_world = FrameOverWorld(world, true);
  } else if (!packed_) {
    packed_ = NewFrame();
    packed_->format = packed;
    packed_->width = picture.width;
    packed_->height = picture.height;
    if (av_frame_get_buffer(packed_.get(), 0) < 0) throw std::bad_alloc();
  }
  const int code = sws_scale_frame(scale_.get(), over_world ? over_world.get() : packed_.get(), &picture);
  if (code < 0)
    throw CliError(ErrorKind::kInput, "cannot convert the pixels of " + picture_name + ": " + FfmpegErrorText(code));
  if (!over_world) WorldFromPacked(*packed_, world);
}

}  // namespace lumivane::cli::video
