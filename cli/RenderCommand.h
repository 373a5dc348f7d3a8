// `lumivane render`: one frame or a range of frames of the effect over a layer, written to files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/video/VideoEncoderChoice.h"
#include "host/interface/HostInterface.h"
#include "standalone/Host.h"

namespace lumivane::cli {

struct RenderOptions {
  std::string input;                       // empty: the built-in test card; '#' or %0Nd: an image sequence
  std::string input_layer;                 // a part or layer of the input by name; empty: the first part
  std::optional<std::string> compression;  // the output's; default: the input's where the format takes it
  std::string output;                      // a run of '#' in the file name makes it a frame pattern
  std::optional<int> depth;                // render depth 8, 16 or 32; default: the input's (float for 16-bit)
  std::optional<int> bits;                 // file channel depth; default: the input's (the render depth with depth)
  std::vector<std::string> settings;       // "NAME=VALUE" and "NAME@SECONDS=VALUE"
  std::optional<double> time;              // seconds; default 0
  double fps = 24.0;
  bool fps_given = false;             // a video input refuses --fps: it has a rate of its own
  std::optional<std::string> frames;  // "A-B"; default: a sequence's frames on disk
  std::int64_t frame_offset = 0;      // input frame = output frame + frame_offset
  bool skip_existing = false;         // frames whose output file exists are not rendered again
  double shutter_angle = 0.0;         // degrees
  double shutter_phase = 0.0;         // degrees
  int downsample = 1;
  std::string pixel_aspect = "1/1";
  PF_Quality quality = PF_Quality_HI;
  standalone::RenderPath path = standalone::RenderPath::kSmart;
  int threads = 0;              // 0: all cores
  bool keep_nonfinite = false;  // NaN and infinite float samples in layers and outputs left as they are
  bool quiet = false;           // no progress bar, no frame lines, no summary
  video::VideoEncoding video;   // --codec, --crf, --bitrate of a video output
};

// Renders and writes every requested frame: layers from the input's source, through the render
// pipeline, into the output's sink. Everything the user gave (and every input frame's header) is
// checked before the first frame renders; each file is written whole or not at all. Throws
// CliError naming the problem.
// `entry` is the effect's entry point (MainEntry; tests pass others).
void RunRender(const RenderOptions& options, PF_EffectEntryFunc entry);

}  // namespace lumivane::cli
