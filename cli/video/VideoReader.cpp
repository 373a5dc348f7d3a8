/*
 * Opens a video file, indexes its frames by timestamp and decodes them by number in any order. The
 * constructor prepares the decoder and scans the packets once, so that frame_timestamps_ is sorted
 * and checked against a constant rate before anything is decoded. DecodeFrame then moves the
 * demuxer and decoder to a frame, by decoding onwards or by seeking, and ConvertFrame turns the
 * picture into a world. The decoding methods share decoded_, decoded_index_ and pending_frames_,
 * so they must not run at the same time on one reader.
 */
#include "cli/video/VideoReader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "cli/video/VideoTime.h"

namespace lumivane::cli::video {
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

// Going further ahead than this decodes from the key frame before the frame instead of onwards.
constexpr std::int64_t kDecodeAheadLimit = 32;

// The first picture stream, not a cover image.
int FindPictureStream(const AVFormatContext& format) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* stream = format.streams[i];
    // Cover art is stored as a video stream with one attached picture, so the type alone would not
    // tell it from the film.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string TimecodeOf(const AVFormatContext& format, int stream_index) {
  // The picture stream's own timecode wins, then the file's, then that of the first stream that
  // has one, such as a separate timecode track. An empty result means none was found.
  if (const AVDictionaryEntry* entry = av_dict_get(format.streams[stream_index]->metadata, "timecode", nullptr, 0)) {
    return entry->value;
  }
  if (const AVDictionaryEntry* entry = av_dict_get(format.metadata, "timecode", nullptr, 0)) return entry->value;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    if (const AVDictionaryEntry* entry = av_dict_get(format.streams[i]->metadata, "timecode", nullptr, 0))
      return entry->value;
  }
  return "";
}

// VP9 keeps alpha in side data that only libvpx's decoder reads.
const AVCodec* DecoderFor(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  if (parameters.codec_id == AV_CODEC_ID_VP9) {
    const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    if (alpha != nullptr && std::string(alpha->value) == "1") {
      // Where FFmpeg is built without libvpx, the stream goes to the default VP9 decoder below.
      if (const AVCodec* libvpx = avcodec_find_decoder_by_name("libvpx-vp9")) return libvpx;
    }
  }
  return avcodec_find_decoder(parameters.codec_id);
}

std::string CodecDescription(const AVCodecParameters& parameters) {
  if (parameters.codec_id != AV_CODEC_ID_NONE) return avcodec_get_name(parameters.codec_id);
  // With no codec id there is no name to give, so the message shows the container's four-character
  // tag.
  char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(fourcc, parameters.codec_tag);
  return "unknown (tag " + Quoted(fourcc) + ")";
}

}  // namespace

// The steps depend on each other: the stream is found before its decoder, threading and error
// flags are set before avcodec_open2, and the frame rate is known before ScanTimestamps checks
// against it. A reader that finishes construction therefore has a valid size, a positive frame
// rate and at least one frame; otherwise the constructor throws.
VideoReader::VideoReader(std::string path) : path_(std::move(path)), decoded_(NewFrame()), packet_(NewPacket()) {
  format_ = OpenInputFile(path_);
  stream_index_ = FindPictureStream(*format_);
  if (stream_index_ < 0) throw CliError(ErrorKind::kInput, Quoted(path_) + " holds no video stream");
  AVStream* stream = format_->streams[stream_index_];
  const AVCodecParameters& parameters = *stream->codecpar;
  info_.codec_name = CodecDescription(parameters);

  const AVCodec* codec = DecoderFor(*stream);
  if (codec == nullptr) {
    throw CliError(ErrorKind::kInput, "cannot decode " + Quoted(path_) + ": its video codec " + info_.codec_name +
                                          " is not one this FFmpeg decodes");
  }
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) throw std::bad_alloc();
  if (avcodec_parameters_to_context(decoder_.get(), &parameters) < 0) throw std::bad_alloc();
  // Packets carry times in the stream's units, and the decoder needs to know those units to
  // interpret them.
  decoder_->pkt_timebase = stream->time_base;
  decoder_->thread_count = 0;  // one per core
  decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // Damaged data is an error, not a concealed picture: a frame rendered from guesses would be a
  // corrupt output.
  decoder_->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
  const int open_code = avcodec_open2(decoder_.get(), codec, nullptr);
  if (open_code < 0) {
    throw CliError(ErrorKind::kInput,
                   "cannot decode " + Quoted(path_) + " (" + info_.codec_name + "): " + FfmpegErrorText(open_code));
  }

  info_.width = parameters.width;
  info_.height = parameters.height;
  if (info_.width <= 0 || info_.height <= 0)
    throw CliError(ErrorKind::kInput, Quoted(path_) + ": the video stream has no picture size");
  info_.frame_rate = av_guess_frame_rate(format_.get(), stream, nullptr);
  if (info_.frame_rate.num <= 0 || info_.frame_rate.den <= 0)
    throw CliError(ErrorKind::kInput, Quoted(path_) + ": the video stream has no frame rate");
  const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), stream, nullptr);
  // An unknown aspect is reported with a zero, and then info_ keeps the value it started with.
  if (aspect.num > 0 && aspect.den > 0)
    av_reduce(&info_.pixel_aspect.num, &info_.pixel_aspect.den, aspect.num, aspect.den, 1 << 30);

  // The opened decoder's format comes first, as it describes the pictures that will come out; the
  // container's value serves when the decoder has none yet.
  const AVPixelFormat pixel_format =
      decoder_->pix_fmt != AV_PIX_FMT_NONE ? decoder_->pix_fmt : static_cast<AVPixelFormat>(parameters.format);
  if (const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixel_format)) {
    // The first component stands for the whole format: 10-bit YUV gives 10 and so a natural depth
    // of 16 bits, while yuv420p gives 8.
    info_.bits_per_channel = descriptor->comp[0].depth;
    info_.has_alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  }
  info_.natural_depth = info_.bits_per_channel > 8 ? PixelDepth::k16 : PixelDepth::k8;
  info_.colour =
      ColourTags{parameters.color_space, parameters.color_range, parameters.color_primaries, parameters.color_trc};
  info_.timecode = TimecodeOf(*format_, stream_index_);

  // Only the picture stream is read from here on.
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    // Has to come before the scan, which reads the whole file: demuxers can then skip the packets
    // of sound and other streams.
    if (static_cast<int>(i) != stream_index_) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  ScanTimestamps();
}

// The unit of the values in frame_timestamps_, in seconds per tick.
AVRational VideoReader::time_base() const { return format_->streams[stream_index_]->time_base; }

std::string VideoReader::FrameName(std::int64_t index) const {
  return "frame " + std::to_string(index) + " (" + FormatSeconds(FrameSeconds(index, info_.frame_rate)) + ") of " +
         Quoted(path_);
}

// Reads each packet's header data without decoding, taking one packet of the stream as one frame.
// It leaves the demuxer at the end of the file, so decoding has to start with a seek.
void VideoReader::ScanTimestamps() {
  const AVStream* stream = format_->streams[stream_index_];
  int code = 0;
  while ((code = av_read_frame(format_.get(), packet_.get())) >= 0) {
    const AVPacket& packet = *packet_;
    // Packets marked for discard are decoded but not shown, so counting them would shift the
    // number of each frame after them.
    if (packet.stream_index == stream_index_ && !(packet.flags & AV_PKT_FLAG_DISCARD)) {
      const std::int64_t timestamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
      const std::int64_t position = static_cast<std::int64_t>(frame_timestamps_.size());
      // The number in these messages is the count of packets so far, in file order, as
      // presentation order is not known until the sort.
      if (packet.flags & AV_PKT_FLAG_CORRUPT) {
        av_packet_unref(packet_.get());
        throw CliError(ErrorKind::kInput, Quoted(path_) + " is cut short or damaged: the data of frame " +
                                              std::to_string(position) + " is incomplete");
      }
      if (timestamp == AV_NOPTS_VALUE) {
        av_packet_unref(packet_.get());
        throw CliError(ErrorKind::kInput, Quoted(path_) + ": frame " + std::to_string(position) + " has no timestamp");
      }
      frame_timestamps_.push_back(timestamp);
    }
    av_packet_unref(packet_.get());
  }
  // Only a clean end of file is accepted; a read error part of the way through would otherwise
  // pass for a shorter video.
  if (code != AVERROR_EOF) {
    throw CliError(ErrorKind::kInput, "cannot read " + Quoted(path_) + " after frame " +
                                          std::to_string(frame_timestamps_.size()) + ": " + FfmpegErrorText(code));
  }
  if (frame_timestamps_.empty())
    throw CliError(ErrorKind::kInput, Quoted(path_) + ": the video stream holds no frames");
  // Packets arrive in coding order, where a frame can come before others shown earlier. Sorting
  // gives presentation order, so a frame's number is its position here, and IndexOfTimestamp can
  // search by halves.
  std::sort(frame_timestamps_.begin(), frame_timestamps_.end());
  const std::int64_t count = static_cast<std::int64_t>(frame_timestamps_.size());
  // nb_frames is 0 when the container declares no count, and then this test passes.
  if (stream->nb_frames > count) {
    throw CliError(ErrorKind::kInput, Quoted(path_) + " is cut short: its index declares " +
                                          std::to_string(stream->nb_frames) + " frames, the file holds " +
                                          std::to_string(count));
  }
  info_.frame_count = count;

  // One frame per step of the rate: the n-th timestamp is n frames after the first, to within one
  // tick of the stream's clock (containers that count milliseconds round 1001/30000 s steps).
  const std::int64_t first = frame_timestamps_.front();
  // At 25 fps with a millisecond clock, frame 3 is expected 120 ticks after the first: 119 to 121
  // pass and 122 is refused. Each frame is measured from the first one rather than from its
  // neighbour, so small rounding errors cannot add up unnoticed.
  for (std::int64_t n = 0; n < count; ++n) {
    const std::int64_t expected = first + FrameTicks(n, info_.frame_rate, stream->time_base);
    if (std::llabs(frame_timestamps_[static_cast<std::size_t>(n)] - expected) > 1) {
      const double seconds =
          static_cast<double>(frame_timestamps_[static_cast<std::size_t>(n)] - first) * av_q2d(stream->time_base);
      throw CliError(ErrorKind::kInput,
                     Quoted(path_) + " has a variable frame rate: frame " + std::to_string(n) + " lies at " +
                         FormatSeconds(seconds) + ", off the " + FormatRate(info_.frame_rate) +
                         " fps grid. Convert it to a constant rate first, e.g. ffmpeg -i " + Quoted(path_) +
                         " -fps_mode cfr -r " + std::to_string(info_.frame_rate.num) + "/" +
                         std::to_string(info_.frame_rate.den) + " -c:a copy constant.mov");
    }
  }
}

// Finds the nearest frame, so a timestamp that was rounded by a tick still matches. With frames at
// 0, 40 and 80, a time of 55 lies 15 from 40 and 25 from 80 and gives 1; a tie at 60 also goes to
// the earlier frame. Times outside the range give the first or last frame. The list must be sorted
// and not empty, which the scan ensures.
std::int64_t VideoReader::IndexOfTimestamp(std::int64_t timestamp) const {
  const auto after = std::lower_bound(frame_timestamps_.begin(), frame_timestamps_.end(), timestamp);
  if (after == frame_timestamps_.begin()) return 0;
  if (after == frame_timestamps_.end()) return static_cast<std::int64_t>(frame_timestamps_.size()) - 1;
  const auto before = after - 1;
  return (timestamp - *before <= *after - timestamp ? before : after) - frame_timestamps_.begin();
}

// Puts the demuxer at a key frame meant to lead to the given frame, and forgets all decoding
// progress. The caller still has to decode forward to the frame it wants.
void VideoReader::SeekBefore(std::int64_t index) {
  int code = av_seek_frame(format_.get(), stream_index_, FrameTimestamp(index), AVSEEK_FLAG_BACKWARD);
  if (code < 0)
    code = av_seek_frame(format_.get(), stream_index_, FrameTimestamp(0), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (code < 0) throw CliError(ErrorKind::kInput, "cannot seek to " + FrameName(index) + ": " + FfmpegErrorText(code));
  // Frames still held in the decoder belong to the old position and would come out after the seek.
  // The flush also ends draining, so a decoder that had reached the end accepts packets again.
  avcodec_flush_buffers(decoder_.get());
  input_ended_ = false;
  decoded_index_ = -1;
  pending_frames_.clear();
}

// A decoder that runs threads or reorders frames can report an error several packets after the one
// that caused it. The lowest number still waiting is therefore named: with 3, 1 and 2 pending, the
// message says frame 1.
std::int64_t VideoReader::FailedFrame(std::int64_t fallback) const {
  if (pending_frames_.empty()) return fallback;
  return *std::min_element(pending_frames_.begin(), pending_frames_.end());
}

// Delivers the next picture in presentation order into decoded_ and sets decoded_index_, feeding
// packets until the decoder has one to give. It returns false once the stream is exhausted.
// `wanted` does not steer the decoding; it names the frame in errors and stands in for a packet
// without a time.
bool VideoReader::DecodeNext(std::int64_t wanted) {
  for (;;) {
    const int code = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (code == 0) {
      const std::int64_t timestamp = decoded_->best_effort_timestamp;
      // A picture without a time is taken to follow the one before it.
      decoded_index_ = timestamp != AV_NOPTS_VALUE ? IndexOfTimestamp(timestamp) : decoded_index_ + 1;
      // The frame is no longer pending; one whose packet cannot be matched retires the oldest.
      const auto out = std::find(pending_frames_.begin(), pending_frames_.end(), decoded_index_);
      if (out != pending_frames_.end()) {
        pending_frames_.erase(out);
      } else if (!pending_frames_.empty()) {
        pending_frames_.erase(pending_frames_.begin());
      }
      return true;
    }
    if (code == AVERROR_EOF) return false;
    if (code != AVERROR(EAGAIN)) {
      throw CliError(ErrorKind::kInput, FrameName(FailedFrame(std::max(wanted, decoded_index_ + 1))) +
                                            " cannot be decoded: " + FfmpegErrorText(code));
    }
    // The decoder asks for more input, but there is none left to send.
    if (input_ended_) return false;
    int read = 0;
    while ((read = av_read_frame(format_.get(), packet_.get())) >= 0 && packet_->stream_index != stream_index_) {
      av_packet_unref(packet_.get());
    }
    if (read == AVERROR_EOF) {
      input_ended_ = true;
      // A null packet starts draining: the decoder then hands out its delayed pictures and reports
      // the end of the stream after the last one.
      avcodec_send_packet(decoder_.get(), nullptr);  // drain the frames still held back
      continue;
    }
    if (read < 0) throw CliError(ErrorKind::kInput, "cannot read " + FrameName(wanted) + ": " + FfmpegErrorText(read));
    const std::int64_t packet_time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    const std::int64_t packet_index = packet_time != AV_NOPTS_VALUE ? IndexOfTimestamp(packet_time) : wanted;
    // Noted before the packet is sent, so that an error from the send itself can already name this
    // frame.
    pending_frames_.push_back(packet_index);
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      throw CliError(ErrorKind::kInput,
                     FrameName(FailedFrame(packet_index)) + " cannot be decoded: " + FfmpegErrorText(sent));
    }
  }
}

void VideoReader::ReadFrame(std::int64_t index, HostWorld& world) {
  // Uses the reader's own converter, so this belongs to the thread that decodes.
  ConvertFrame(DecodeFrame(index), index, world, converter_);
}

FramePtr VideoReader::ShareFrame(std::int64_t index) {
  const AVFrame& decoded = DecodeFrame(index);
  FramePtr shared = NewFrame();
  // Takes a new reference to the pixel buffers instead of copying them. The picture then outlives
  // the next decode, which reuses decoded_.
  if (av_frame_ref(shared.get(), &decoded) < 0) throw std::bad_alloc();
  return shared;
}

// The result refers to decoded_ and holds only until the next decode or seek. Asking for the same
// frame again does no new decoding.
const AVFrame& VideoReader::DecodeFrame(std::int64_t index) {
  if (index < 0 || index >= info_.frame_count) {
    throw CliError(ErrorKind::kArguments, Quoted(path_) + " has no frame " + std::to_string(index) +
                                              " (it holds frames 0 to " + std::to_string(info_.frame_count - 1) + ")");
  }
  if (decoded_index_ != index) {
    // With frame 10 decoded, frames 11 to 42 are reached by decoding onwards; frame 43, or any
    // frame before 10, starts with a seek.
    const bool forward = decoded_index_ >= 0 && index > decoded_index_ && index - decoded_index_ <= kDecodeAheadLimit;
    // A key frame found for a frame's time may come after the frame in presentation order (frames
    // shown before a key frame can be coded after it): step back further until the frame decodes.
    std::int64_t step_back = 0;
    // For frame 10 the seeks aim at 10, 9, 8, 6, 2 and then 0, doubling the step each time
    // decoding lands beyond the frame. If even 0 overshoots, the search ends with an error. An
    // overshoot while decoding onwards switches to seeking as well, beginning one frame back.
    for (bool seek = !forward;; seek = true) {
      if (seek) SeekBefore(std::max<std::int64_t>(0, index - step_back));
      while (decoded_index_ < index) {
        if (!DecodeNext(index))
          throw CliError(ErrorKind::kInput, FrameName(index) + " cannot be decoded: the stream ends before it");
      }
      if (decoded_index_ == index) break;
      if (index - step_back <= 0)
        throw CliError(ErrorKind::kInput, FrameName(index) + " cannot be decoded: no key frame leads to it");
      step_back = step_back == 0 ? 1 : step_back * 2;
    }
  }
  // Placed outside the block above so that a damaged picture is refused again when it is asked for
  // a second time.
  if ((decoded_->flags & AV_FRAME_FLAG_CORRUPT) || decoded_->decode_error_flags != 0)
    throw CliError(ErrorKind::kInput, FrameName(index) + " is damaged: it decodes with errors");
  return *decoded_;
}

// The picture's own matrix and range override the stream's, since they can be stated in the coded
// data; primaries and transfer stay those of the stream.
ColourTags VideoReader::FrameColour(const AVFrame& frame) const {
  ColourTags tagged = info_.colour;
  if (frame.colorspace != AVCOL_SPC_UNSPECIFIED) tagged.matrix = frame.colorspace;
  if (frame.color_range != AVCOL_RANGE_UNSPECIFIED) tagged.range = frame.color_range;
  return tagged;
}

// Reads only the path and stream facts from the reader and keeps its working state in the
// converter passed in. Pictures from ShareFrame can thus be converted on several threads, each
// with a converter of its own.
void VideoReader::ConvertFrame(const AVFrame& picture, std::int64_t index, HostWorld& world,
                               PictureConverter& converter) const {
  if (picture.width != info_.width || picture.height != info_.height) {
    throw CliError(ErrorKind::kInput, FrameName(index) + " is " + std::to_string(picture.width) + "x" +
                                          std::to_string(picture.height) + ", not the stream's " +
                                          std::to_string(info_.width) + "x" + std::to_string(info_.height));
  }
  // A picture that changes size is a fault of the input and is reported to the user, but a world
  // of the wrong size is the calling code's mistake, hence the different exception.
  if (world.width() != picture.width || world.height() != picture.height)
    throw std::invalid_argument("world size differs from the video's");
  converter.Convert(picture, FrameColour(picture), world, FrameName(index));
}

}  // namespace lumivane::cli::video
