#include "cli/video/VideoWriter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <filesystem>
#include <string_view>

#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "cli/video/PackedPixels.h"

namespace lumivane::cli::video {
namespace {

// The tags written with the frames: what the source said, BT.709 (limited range for YUV) where it
// said nothing; RGB pixel formats are tagged as RGB, full range.
ColourTags OutputColour(const ColourTags& source, AVPixelFormat pixel_format) {
  ColourTags tags = source;
  if (IsYuvFormat(pixel_format)) {
    if (tags.matrix == AVCOL_SPC_UNSPECIFIED || tags.matrix == AVCOL_SPC_RESERVED || tags.matrix == AVCOL_SPC_RGB) {
      tags.matrix = AVCOL_SPC_BT709;
    }
    if (tags.range == AVCOL_RANGE_UNSPECIFIED) tags.range = AVCOL_RANGE_MPEG;
  } else {
    tags.matrix = AVCOL_SPC_RGB;
    tags.range = AVCOL_RANGE_JPEG;
  }
  if (tags.primaries == AVCOL_PRI_UNSPECIFIED || tags.primaries == AVCOL_PRI_RESERVED) tags.primaries = AVCOL_PRI_BT709;
  if (tags.transfer == AVCOL_TRC_UNSPECIFIED || tags.transfer == AVCOL_TRC_RESERVED) tags.transfer = AVCOL_TRC_BT709;
  return tags;
}

FramePtr NewPictureFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame = NewFrame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  return frame;
}

// Pictures converted ahead of the encoder: one converting while one encodes.
constexpr int kPictures = 2;

// libx264's output depends on its thread count, and by default it runs 1.5 threads per core: the
// same render would give another file on another machine, and x264 holds a few frames per thread
// (a 1080p render's peak memory grew with the clip's length until x264's pool was full, 1.2 times
// from 48 to 480 frames on 15 cores). A fixed count gives the same file on every machine and a
// pool of the same size. Twelve frame threads are more than x264 keeps busy on 1080p (the ffmpeg
// program's default of 22 on 15 cores averaged 5 cores), and leave cores to the effect.
constexpr int kX264Threads = 12;

// Lossy encoders that take a constant-quality factor get 18 unless told otherwise: visually
// lossless for H.264.
constexpr int kDefaultCrf = 18;

}  // namespace

VideoWriter::VideoWriter(const std::string& path, const std::string& shown_path, const VideoEncoding& encoding,
                         const VideoOutputFormat& format, const std::optional<AudioCopy>& audio, Warn warn)
    : shown_path_(shown_path), format_(format), warn_(std::move(warn)), packet_(NewPacket()) {
  const AVOutputFormat& container = ContainerFor(shown_path);
  choice_ = Check(shown_path, encoding, format);

  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, &container, nullptr, path.c_str()) < 0 || made == nullptr)
    throw std::bad_alloc();
  output_.reset(made);

  encoder_.reset(avcodec_alloc_context3(choice_.encoder));
  if (!encoder_) throw std::bad_alloc();
  AVCodecContext& encoder = *encoder_;
  encoder.width = format.width;
  encoder.height = format.height;
  encoder.time_base = AVRational{format.frame_rate.den, format.frame_rate.num};
  encoder.framerate = format.frame_rate;
  encoder.sample_aspect_ratio = format.pixel_aspect;
  encoder.pix_fmt = choice_.pixel_format;
  const ColourTags tags = OutputColour(format.colour, choice_.pixel_format);
  encoder.colorspace = tags.matrix;
  encoder.color_range = tags.range;
  encoder.color_primaries = tags.primaries;
  encoder.color_trc = tags.transfer;
  // One per core for the others (the output of the ProRes and FFV1 encoders does not depend on it).
  encoder.thread_count = std::string_view(choice_.encoder->name) == "libx264" ? kX264Threads : 0;
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  if (!choice_.profile.empty()) av_dict_set(&options, "profile", choice_.profile.c_str(), 0);
  const bool takes_crf = av_opt_find(encoder.priv_data, "crf", nullptr, 0, 0) != nullptr;
  if (encoding.crf) {
    av_dict_set(&options, "crf", std::to_string(*encoding.crf).c_str(), 0);
  } else if (encoding.bitrate.empty() && takes_crf) {
    av_dict_set(&options, "crf", std::to_string(kDefaultCrf).c_str(), 0);
  }
  if (!encoding.bitrate.empty() && av_opt_set(&encoder, "b", encoding.bitrate.c_str(), 0) < 0) {
    av_dict_free(&options);
    throw CliError(NotABitRateMessage(encoding.bitrate));
  }
  if (choice_.encoder->id == AV_CODEC_ID_FFV1) av_dict_set(&options, "level", "3", 0);  // sliced: threads help
  const int open_code = avcodec_open2(&encoder, choice_.encoder, &options);
  av_dict_free(&options);
  if (open_code < 0)
    throw CliError(ErrorKind::kOutput, "cannot start the " + choice_.name + " encoder: " + FfmpegErrorText(open_code));

  stream_ = avformat_new_stream(output_.get(), nullptr);
  if (stream_ == nullptr) throw std::bad_alloc();
  stream_->time_base = encoder.time_base;
  stream_->avg_frame_rate = format.frame_rate;
  stream_->r_frame_rate = format.frame_rate;
  stream_->sample_aspect_ratio = format.pixel_aspect;
  if (avcodec_parameters_from_context(stream_->codecpar, &encoder) < 0) throw std::bad_alloc();
  if (!format.timecode.empty()) av_dict_set(&stream_->metadata, "timecode", format.timecode.c_str(), 0);

  if (audio) audio_ = std::make_unique<AudioPassthrough>(*audio, *output_, warn_);

  const int open_file = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (open_file < 0) FailWrite(open_file);
  AVDictionary* muxer_options = nullptr;
  const std::string extension = Lowercase(std::filesystem::path(shown_path).extension().string());
  // The index up front, so that players can start before the whole file has arrived.
  if (extension == ".mp4" || extension == ".m4v") av_dict_set(&muxer_options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(output_.get(), &muxer_options);
  av_dict_free(&muxer_options);
  if (header < 0) FailWrite(header);

  packed_ = NewFrame();
  tags_ = tags;
  scale_ = NewConversion(PackedFormatFor(format.depth), choice_.pixel_format, format.width, format.height, tags);
  if (!scale_) {
    throw CliError(ErrorKind::kInternal,
                   std::string("cannot convert frames to ") + av_get_pix_fmt_name(choice_.pixel_format));
  }
  // Last: nothing may throw once the thread runs.
  encoder_thread_ = std::thread([this] { EncodeQueued(); });
}

EncoderChoice VideoWriter::Check(const std::string& shown_path, const VideoEncoding& encoding,
                                 const VideoOutputFormat& format) {
  const EncoderChoice choice = ChooseEncoder(ContainerFor(shown_path), shown_path, encoding, format.depth);
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(choice.pixel_format);
  const int width_step = 1 << layout->log2_chroma_w;
  const int height_step = 1 << layout->log2_chroma_h;
  if (format.width % width_step != 0 || format.height % height_step != 0) {
    throw CliError(ErrorKind::kInput,
                   choice.name + " in " + av_get_pix_fmt_name(choice.pixel_format) + " needs a width divisible by " +
                       std::to_string(width_step) + " and a height divisible by " + std::to_string(height_step) +
                       ": the frames are " + std::to_string(format.width) + "x" + std::to_string(format.height) +
                       " (crop or pad the input, or choose another --codec)");
  }
  return choice;
}

VideoWriter::~VideoWriter() {
  try {
    StopEncoding(true);
  } catch (...) {
    // The file is incomplete anyway: the caller removes it.
  }
}

void VideoWriter::EncodeQueued() {
  for (;;) {
    FramePtr picture;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !queued_.empty() || stop_; });
      if (queued_.empty() || abandon_) return;
      picture = std::move(queued_.front());
      queued_.pop_front();
    }
    try {
      SendFrame(picture.get());
      bytes_in_file_.store(avio_tell(output_->pb), std::memory_order_relaxed);
    } catch (...) {
      std::lock_guard lock(mutex_);
      encode_failure_ = std::current_exception();
      queued_.clear();
      changed_.notify_all();
      return;
    }
    // The writer's own pictures are converted into again; passed-on ones are let go.
    if (picture->opaque == this) {
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(picture));
    }
    picture.reset();
    changed_.notify_all();
  }
}

FramePtr VideoWriter::TakePicture() {
  FramePtr picture;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !spare_.empty() || pictures_made_ < kPictures || encode_failure_; });
    if (encode_failure_) std::rethrow_exception(encode_failure_);
    if (!spare_.empty()) {
      picture = std::move(spare_.back());
      spare_.pop_back();
    } else {
      ++pictures_made_;
    }
  }
  // The encoder may still hold a reference to a spare picture's pixels: those get a new buffer,
  // not a copy of pixels about to be overwritten.
  if (picture && av_frame_is_writable(picture.get())) return picture;
  picture = NewPictureFrame(choice_.pixel_format, format_.width, format_.height);
  picture->colorspace = tags_.matrix;
  picture->color_range = tags_.range;
  picture->color_primaries = tags_.primaries;
  picture->color_trc = tags_.transfer;
  picture->sample_aspect_ratio = format_.pixel_aspect;
  picture->opaque = this;
  return picture;
}

void VideoWriter::StopEncoding(bool abandon) {
  if (!encoder_thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    abandon_ = abandon;
  }
  changed_.notify_all();
  encoder_thread_.join();
  RethrowEncodeFailure();
}

void VideoWriter::RethrowEncodeFailure() {
  std::lock_guard lock(mutex_);
  if (encode_failure_) std::rethrow_exception(encode_failure_);
}

void VideoWriter::FailWrite(int code) const {
  throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(shown_path_) + ": " + FfmpegErrorText(code));
}

std::uint64_t VideoWriter::WriteFrame(const standalone::HostWorld& world) {
  if (finished_) throw std::logic_error("VideoWriter: frame after Finish");
  if (world.width() != format_.width || world.height() != format_.height || world.depth() != format_.depth) {
    throw std::invalid_argument("VideoWriter: frame of another size or depth");
  }
  RethrowEncodeFailure();
  const bool over_black = !choice_.carries_alpha;
  // An 8-bit world is read where it lies when its pixels go to the encoder as they are: with
  // alpha, or opaque (laid over black, an opaque pixel stays what it is).
  FramePtr source;
  if (world.depth() == standalone::PixelDepth::k8 && (!over_black || IsOpaque8(world))) {
    source = FrameOverWorld(world, false);
  } else {
    if (packed_->buf[0] == nullptr)
      packed_ = NewPictureFrame(PackedFormatFor(format_.depth), format_.width, format_.height);
    const bool transparent = PackedFromWorld(world, *packed_, over_black);
    if (over_black && transparent && !warned_alpha_) {
      warned_alpha_ = true;
      warn_(choice_.name + " carries no alpha: the transparent parts of the frames are laid over black in " +
            Quoted(shown_path_));
    }
  }
  FramePtr picture = TakePicture();
  const int converted = sws_scale_frame(scale_.get(), picture.get(), source ? source.get() : packed_.get());
  if (converted < 0) {
    {
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(picture));
    }
    throw CliError(ErrorKind::kInternal,
                   "cannot convert frame " + std::to_string(next_pts_) + ": " + FfmpegErrorText(converted));
  }
  return QueuePicture(std::move(picture));
}

std::uint64_t VideoWriter::WritePicture(const AVFrame& picture) {
  if (finished_) throw std::logic_error("VideoWriter: picture after Finish");
  if (picture.format != choice_.pixel_format || picture.width != format_.width || picture.height != format_.height) {
    throw std::invalid_argument("VideoWriter: picture of another pixel format or size than the encoder's");
  }
  RethrowEncodeFailure();
  FramePtr queued = NewFrame();
  if (av_frame_ref(queued.get(), &picture) < 0) throw std::bad_alloc();
  queued->pict_type = AV_PICTURE_TYPE_NONE;  // the encoder chooses its own frame types
  queued->opaque = nullptr;
  return QueuePicture(std::move(queued));
}

std::uint64_t VideoWriter::QueuePicture(FramePtr picture) {
  picture->pts = next_pts_++;
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(picture));
  }
  changed_.notify_all();
  const std::int64_t bytes = bytes_in_file_.load(std::memory_order_relaxed);
  const std::int64_t written = bytes > bytes_reported_ ? bytes - bytes_reported_ : 0;
  bytes_reported_ = std::max(bytes_reported_, bytes);
  return static_cast<std::uint64_t>(written);
}

void VideoWriter::SendFrame(const AVFrame* frame) {
  const int sent = avcodec_send_frame(encoder_.get(), frame);
  if (sent < 0) {
    const std::string which = frame != nullptr ? "frame " + std::to_string(frame->pts) : std::string("the last frames");
    throw CliError(ErrorKind::kOutput,
                   "cannot encode " + which + " of " + Quoted(shown_path_) + ": " + FfmpegErrorText(sent));
  }
  for (;;) {
    const int received = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0)
      throw CliError(ErrorKind::kOutput, "cannot encode " + Quoted(shown_path_) + ": " + FfmpegErrorText(received));
    if (packet_->duration == 0) packet_->duration = 1;  // one frame, in the encoder's time base
    packet_->stream_index = stream_->index;
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    if (audio_) audio_->WriteBefore(packet_->dts, stream_->time_base);
    const int written = av_interleaved_write_frame(output_.get(), packet_.get());
    if (written < 0) FailWrite(written);
  }
}

void VideoWriter::Finish() {
  if (finished_) return;
  StopEncoding(false);
  SendFrame(nullptr);
  if (audio_) audio_->WriteRest();
  const int trailer = av_write_trailer(output_.get());
  if (trailer < 0) FailWrite(trailer);
  const int closed = avio_closep(&output_->pb);
  if (closed < 0) FailWrite(closed);
  finished_ = true;
}

}  // namespace lumivane::cli::video
