// Ownership of FFmpeg's C objects: each kind freed by its own function when the owner goes, so an
// error thrown halfway through opening or writing a file leaks nothing.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace lumivane::cli::video {

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleContextFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
// A demuxer opened with avformat_open_input.
struct InputFormatClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// A muxer made with avformat_alloc_output_context2; its file (pb) is closed first if open.
struct OutputFormatFree {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatClose>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;

// A frame or packet, or std::bad_alloc.
FramePtr NewFrame();
PacketPtr NewPacket();

// FFmpeg's description of an error code (AVERROR(...)).
std::string FfmpegErrorText(int code);

// FFmpeg's own log to errors only: the command reports what went wrong in its own words.
void LogFfmpegErrorsOnly();

// The demuxer of a file, probed (avformat_find_stream_info). Throws CliError naming the file.
InputFormatPtr OpenInputFile(const std::string& path);

}  // namespace lumivane::cli::video
