/*
 * Settles a video output's encoder, profile and pixel format, and rejects options that the encoder
 * cannot take. ContainerFor finds the muxer from the path; ChooseEncoder then turns the asked or
 * default name into an encoder, checks it against that muxer, fixes the pixel format and last
 * checks the rate options. The order matters, since each step relies on what the one before it
 * established. No state is shared, and problems surface as CliError.
 */
#include "cli/video/VideoEncoderChoice.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <filesystem>
#include <string_view>

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli::video {
namespace {

using standalone::PixelDepth;

// Names a user would type, with the encoder, profile and pixel format they stand for. An empty
// pixel format means the encoder's best one for RGBA frames.
struct NamedCodec {
  const char* name;
  const char* encoder;
  const char* profile;
  AVPixelFormat pixel_format;
};
// Names are in lower case because the asked name is lowercased before the comparison. They must
// also stay unique: the search runs through the whole table, so a later duplicate would overwrite
// an earlier match.
constexpr std::array kNamedCodecs{
    NamedCodec{"h264", "libx264", "", AV_PIX_FMT_YUV420P},
    NamedCodec{"h265", "libx265", "", AV_PIX_FMT_YUV420P},
    NamedCodec{"hevc", "libx265", "", AV_PIX_FMT_YUV420P},
    NamedCodec{"prores4444", "prores_ks", "4444", AV_PIX_FMT_YUVA444P10},
    NamedCodec{"prores4444xq", "prores_ks", "4444xq", AV_PIX_FMT_YUVA444P10},
    NamedCodec{"prores422hq", "prores_ks", "hq", AV_PIX_FMT_YUV422P10},
    NamedCodec{"prores422", "prores_ks", "standard", AV_PIX_FMT_YUV422P10},
    NamedCodec{"prores422lt", "prores_ks", "lt", AV_PIX_FMT_YUV422P10},
    NamedCodec{"prores422proxy", "prores_ks", "proxy", AV_PIX_FMT_YUV422P10},
    NamedCodec{"ffv1", "ffv1", "", AV_PIX_FMT_NONE},
    NamedCodec{"vp9", "libvpx-vp9", "", AV_PIX_FMT_YUVA420P},
};

std::string KnownNames() {
  std::string names;
  for (const NamedCodec& named : kNamedCodecs) names += std::string(names.empty() ? "" : ", ") + named.name;
  return names;
}

std::string Extension(const std::string& path) { return Lowercase(std::filesystem::path(path).extension().string()); }

// Returns a name in the same form a user could give, so ChooseEncoder resolves defaults and
// --codec values by one route. Other extensions use the muxer's own default codec, named by its
// encoder.
std::string DefaultCodecName(const AVOutputFormat& container, const std::string& path) {
  const std::string extension = Extension(path);
  if (extension == ".mp4" || extension == ".m4v") return "h264";
  if (extension == ".mov") return "prores4444";
  if (extension == ".mkv") return "ffv1";
  if (extension == ".webm") return "vp9";
  const AVCodec* fallback = avcodec_find_encoder(container.video_codec);
  if (fallback == nullptr) throw CliError("no video encoder for " + Quoted(path) + ": name one with --codec");
  return fallback->name;
}

AVPixelFormat BestFormatFor(const AVCodec& encoder, PixelDepth depth) {
  const AVPixelFormat source = depth == PixelDepth::k8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64;
  if (encoder.pix_fmts == nullptr) return source;
  // The 1 says that the source's alpha matters, so a format that drops it counts as a loss. The
  // result can be AV_PIX_FMT_NONE, which ChooseEncoder turns into an error.
  return avcodec_find_best_pix_fmt_of_list(encoder.pix_fmts, source, 1, nullptr);
}

bool Supports(const AVCodec& encoder, AVPixelFormat format) {
  // An encoder without a list does not say what it takes, so the format is accepted here and left
  // for the encoder itself to judge.
  if (encoder.pix_fmts == nullptr) return true;
  for (const AVPixelFormat* f = encoder.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == format) return true;
  }
  return false;
}

// Encoders whose size is fixed by their profile or that are lossless take no bit rate or quality.
bool TakesNoRate(const AVCodec& encoder) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder.id);
  // The lossy test keeps codecs that have both modes, such as H.264, open to --crf and --bitrate;
  // FFV1 is lossless only and takes neither.
  return encoder.id == AV_CODEC_ID_PRORES || (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
                                              !(descriptor->props & AV_CODEC_PROP_LOSSY));
}

// Digits, a decimal part if any, and a k, M or G: "8M", "2500k", "1.5M".
bool IsBitRate(std::string_view text) {
  // For "1.5M" the digits take "1", the point is followed by "5", M is the suffix, and the end is
  // reached. "8." and ".5M" fail for want of digits, and "8Mb" fails because a character is left
  // over. The suffix is optional, so "800000" passes.
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > start;
  };
  if (!digits()) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < text.size() && std::string_view("kKmMgG").find(text[at]) != std::string_view::npos) ++at;
  return at == text.size();
}

}  // namespace

const AVOutputFormat& ContainerFor(const std::string& path) {
  const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
  // A muxer whose default video codec is none, such as one for audio files, is refused like an
  // unknown extension.
  if (container == nullptr || container->video_codec == AV_CODEC_ID_NONE) {
    throw CliError("no video container is known for the extension of " + Quoted(path) + " (use .mp4, .mov, .mkv, ...)");
  }
  return *container;
}

EncoderChoice ChooseEncoder(const AVOutputFormat& container, const std::string& path, const VideoEncoding& encoding,
                            PixelDepth depth) {
  const std::string asked = encoding.codec.empty() ? DefaultCodecName(container, path) : Lowercase(encoding.codec);
  EncoderChoice choice;
  choice.name = asked;
  for (const NamedCodec& named : kNamedCodecs) {
    if (asked == named.name) {
      choice.encoder = avcodec_find_encoder_by_name(named.encoder);
      choice.profile = named.profile;
      choice.pixel_format = named.pixel_format;
      // A table name does not fall through to the lookups below when its encoder is absent, so the
      // message can name the encoder that is needed.
      if (choice.encoder == nullptr)
        throw CliError("codec " + asked + " needs the encoder " + named.encoder + ", which this FFmpeg lacks");
    }
  }
  // Names outside the table are tried first as an encoder, then as a codec whose default encoder
  // is taken. The encoder name goes first because it is the more specific request.
  if (choice.encoder == nullptr) choice.encoder = avcodec_find_encoder_by_name(asked.c_str());
  if (choice.encoder == nullptr) {
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(asked.c_str())) {
      choice.encoder = avcodec_find_encoder(descriptor->id);
    }
  }
  if (choice.encoder == nullptr || choice.encoder->type != AVMEDIA_TYPE_VIDEO) {
    throw CliError("unknown video codec " + Quoted(encoding.codec) + " (use " + KnownNames() +
                   ", or an FFmpeg video encoder name)");
  }
  const AVCodec& encoder = *choice.encoder;
  // Only a definite yes, 1, passes: a muxer that cannot tell answers with a negative code and is
  // refused as well.
  if (avformat_query_codec(&container, encoder.id, FF_COMPLIANCE_NORMAL) != 1) {
    throw CliError("the " + Extension(path) + " container (" + container.name + ") cannot hold " + asked +
                   " video: choose another --codec or another extension");
  }
  // The table's format is a preference. An encoder built without it gets a fallback chosen by
  // frame depth, so carries_alpha has to be read from the final format below.
  if (choice.pixel_format == AV_PIX_FMT_NONE || !Supports(encoder, choice.pixel_format)) {
    // FFV1 keeps 8-bit frames as 8-bit BGRA and deeper ones as 16-bit RGBA.
    choice.pixel_format = encoder.id == AV_CODEC_ID_FFV1
                              ? (depth == PixelDepth::k8 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA64LE)
                              : BestFormatFor(encoder, depth);
  }
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(choice.pixel_format);
  if (descriptor == nullptr) throw CliError("codec " + asked + " has no pixel format for RGBA frames");
  choice.carries_alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;

  // Tested before the checks on the values, so a lossless codec given --bitrate is told that the
  // option does not apply, whether or not its value is well formed.
  if ((encoding.crf || !encoding.bitrate.empty()) && TakesNoRate(encoder)) {
    throw CliError(std::string(encoding.crf ? "--crf" : "--bitrate") + " does not apply to " + asked +
                   " (its quality is fixed by its profile, or it is lossless)");
  }
  if (encoding.crf && !encoding.bitrate.empty()) throw CliError("--crf and --bitrate exclude each other: choose one");
  if (!encoding.bitrate.empty() && !IsBitRate(encoding.bitrate)) {
    throw CliError(NotABitRateMessage(encoding.bitrate));
  }
  // The encoder's private options are searched through its class, without opening a context. The
  // fake-object flag makes FFmpeg treat the address of the class pointer as the object; an encoder
  // with no private class has no "crf" to find.
  const AVClass* options = encoder.priv_class;
  if (encoding.crf && av_opt_find(&options, "crf", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) == nullptr) {
    throw CliError("--crf does not apply to " + asked + ": give --bitrate instead");
  }
  return choice;
}

std::string NotABitRateMessage(const std::string& bitrate) {
  return "--bitrate " + Quoted(bitrate) + " is not a bit rate (e.g. 8M, 2500k)";
}

}  // namespace lumivane::cli::video
