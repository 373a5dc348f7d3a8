/*
 * Copies compressed audio packets from its own demuxer into the caller's muxer, holding one packet
 * at a time. The constructor maps source streams to output streams. ReadPending then fills the
 * single slot with a packet already moved to the output's time line, and WriteBefore and WriteRest
 * empty it through WritePending. The caller is meant to call WriteBefore as the pictures advance
 * and WriteRest once at the end.
 */
#include "cli/video/AudioPassthrough.h"

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli::video {

AudioPassthrough::AudioPassthrough(const AudioCopy& copy, AVFormatContext& output, const Warn& warn)
    : copy_(copy), output_(output), source_(OpenInputFile(copy.source_path)), pending_(NewPacket()) {
  output_stream_of_.assign(source_->nb_streams, -1);
  bool any = false;
  for (unsigned i = 0; i < source_->nb_streams; ++i) {
    AVStream* in = source_->streams[i];
    // Every stream starts out discarded; only the audio streams that are copied get switched back
    // on below.
    in->discard = AVDISCARD_ALL;
    if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    const char* codec_name = avcodec_get_name(in->codecpar->codec_id);
    // Only a definite yes (1) counts; "no" and "not known" both leave the stream out.
    if (avformat_query_codec(output.oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
      warn("audio stream #" + std::to_string(i) + " (" + codec_name + ") is left out: the " + output.oformat->name +
           " container cannot hold it");
      continue;
    }
    AVStream* out = avformat_new_stream(&output, nullptr);
    if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) throw std::bad_alloc();
    out->codecpar->codec_tag = 0;  // the tag belongs to the source container
    // Only a hint: writing the header may change it, so ReadPending reads the output stream's time
    // base again for each packet.
    out->time_base = in->time_base;
    out->disposition = in->disposition;
    av_dict_copy(&out->metadata, in->metadata, 0);
    in->discard = AVDISCARD_DEFAULT;
    output_stream_of_[i] = out->index;
    any = true;
  }
  if (!any) {
    ended_ = true;
    return;
  }
  if (copy_.cut) {
    // From the key frame (for audio: any packet) at or before the start.
    const std::int64_t start = av_rescale_q(copy_.start, copy_.time_base, AV_TIME_BASE_Q);
    avformat_seek_file(source_.get(), -1, INT64_MIN, start, start, 0);
  }
}

bool AudioPassthrough::ReadPending() {
  while (!ended_) {
    const int code = av_read_frame(source_.get(), pending_.get());
    if (code == AVERROR_EOF) {
      ended_ = true;
      return false;
    }
    if (code < 0)
      throw CliError(ErrorKind::kInput,
                     "cannot read the sound of " + Quoted(copy_.source_path) + ": " + FfmpegErrorText(code));
    // A stream that first shows up while reading lies beyond the table and counts as not copied.
    const int out_index = pending_->stream_index < static_cast<int>(output_stream_of_.size())
                              ? output_stream_of_[static_cast<std::size_t>(pending_->stream_index)]
                              : -1;
    const std::int64_t time = pending_->pts != AV_NOPTS_VALUE ? pending_->pts : pending_->dts;
    if (out_index < 0 || time == AV_NOPTS_VALUE) {
      av_packet_unref(pending_.get());
      continue;
    }
    const AVRational source_base = source_->streams[pending_->stream_index]->time_base;
    // With a start of 1000 ms, a packet at 980 lasting 20 ends at 1000 and is skipped; one at 990
    // ends at 1010, is kept and lands at -10. A packet without a duration is never skipped here.
    if (copy_.cut) {
      // Packets wholly before the start are skipped; the first at or after the end ends the copy.
      if (av_compare_ts(time + pending_->duration, source_base, copy_.start, copy_.time_base) <= 0 &&
          pending_->duration > 0) {
        av_packet_unref(pending_.get());
        continue;
      }
      if (av_compare_ts(time, source_base, copy_.end, copy_.time_base) >= 0) {
        // Only this stream is finished; others may still have packets inside the range, so reading
        // goes on until no stream is left.
        output_stream_of_[static_cast<std::size_t>(pending_->stream_index)] = -1;
        av_packet_unref(pending_.get());
        bool any_left = false;
        for (int index : output_stream_of_) any_left |= index >= 0;
        if (!any_left) ended_ = true;
        continue;
      }
    }
    // Onto the output's time line: shifted by the start, in the output stream's time base.
    const std::int64_t shift = av_rescale_q(copy_.start, copy_.time_base, source_base);
    // The shift is in source ticks, so it comes before the rescaling. From a start of 48000 at
    // 1/48000, a pts of 48960 becomes 960, then 20 at 1/1000.
    if (pending_->pts != AV_NOPTS_VALUE) pending_->pts -= shift;
    if (pending_->dts != AV_NOPTS_VALUE) pending_->dts -= shift;
    av_packet_rescale_ts(pending_.get(), source_base, output_.streams[out_index]->time_base);
    // From here the index means the output stream, which is how WriteBefore looks up the time
    // base.
    pending_->stream_index = out_index;
    pending_->pos = -1;
    has_pending_ = true;
    return true;
  }
  return false;
}

void AudioPassthrough::WritePending() {
  // The muxer takes over the packet's data and leaves pending_ blank even on failure, so it can be
  // filled again without an unref.
  const int code = av_interleaved_write_frame(&output_, pending_.get());
  has_pending_ = false;
  if (code < 0) throw CliError(ErrorKind::kOutput, "cannot write the sound: " + FfmpegErrorText(code));
}

void AudioPassthrough::WriteBefore(std::int64_t time, AVRational time_base) {
  for (;;) {
    if (!has_pending_ && !ReadPending()) return;
    const std::int64_t packet_time = pending_->dts != AV_NOPTS_VALUE ? pending_->dts : pending_->pts;
    // A packet at or after the limit stays in the slot for the next call.
    if (av_compare_ts(packet_time, output_.streams[pending_->stream_index]->time_base, time, time_base) >= 0) return;
    WritePending();
  }
}

void AudioPassthrough::WriteRest() {
  while (has_pending_ || ReadPending()) WritePending();
}

}  // namespace lumivane::cli::video
