// Where the layer of each output frame comes from: a still image, an image sequence, the test card
// or a video decoder. The render pipeline asks it for one frame's layer at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CarriedHeader.h"
#include "cli/InputLayer.h"
#include "cli/pipeline/FramePlan.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

class VideoFileSource;

// What every layer of the render looks like, known before any pixel is read.
struct LayerFormat {
  int width = 0;
  int height = 0;
  int channels = 4;
  // The input's channel depth as a host depth (8, 16 or float); RenderDepthFor picks the render
  // depth from it.
  standalone::PixelDepth natural_depth = standalone::PixelDepth::k8;
  // Said to the user before the render, a line each, when the input offered a choice (parts,
  // layers) or held more than was taken (unused channels); empty when there is nothing to say.
  std::vector<std::string> notes;
  // Image files: the part and channels taken, chosen from the first file; its channel type and
  // compression are the output's defaults.
  std::optional<InputLayer> file_layer;
};

class LayerSource {
 public:
  virtual ~LayerSource() = default;

  // Checks, before any frame renders, that the layer of every planned frame can be had: each
  // file exists and its header reads, all of one size and channel count. Throws CliError naming
  // the first file that fails.
  virtual LayerFormat Prepare(const std::vector<OutputFrame>& frames) = 0;

  // The layer of `frame` at `depth`, of the prepared size. Called from up to ParallelReads()
  // threads at once for different frames; with one, in plan order.
  virtual std::shared_ptr<const standalone::HostWorld> Layer(const OutputFrame& frame,
                                                             standalone::PixelDepth depth) = 0;

  // How many layers may be read at once: several for files, one for a still shared by every
  // frame; for a decoder, how many decoded pictures may convert at once (StartLayer).
  virtual int ParallelReads() const = 0;

  // The layer of `frame` in two steps, for a source that must read in plan order (a decoder) but
  // can finish several layers at once (convert decoded pictures): StartLayer is called for one
  // frame at a time, in plan order, and the step it returns on the same thread, beside other
  // frames' finishing steps. By default all of the reading is in the finishing step (Layer()).
  using FinishLayer = std::function<std::shared_ptr<const standalone::HostWorld>()>;
  virtual FinishLayer StartLayer(const OutputFrame& frame, standalone::PixelDepth depth) {
    return [this, &frame, depth] { return Layer(frame, depth); };
  }

  // The files the frames read, so that no output may overwrite one of them.
  virtual std::vector<std::string> Files(const std::vector<OutputFrame>& frames) const = 0;

  // What the layer's file of `frame` says about itself (windows, metadata), for its output; asked
  // once per frame, after Layer() for that frame. Nothing for a source without files.
  virtual CarriedHeader Header(const OutputFrame& frame) {
    (void)frame;
    return {};
  }

  // The output frames the source holds by itself (a sequence's frames on disk), rendered when no
  // --frames is given; nothing for a source that gives any frame (a still). Throws CliError.
  virtual std::optional<FrameRange> FramesAvailable() const { return std::nullopt; }

  // The video file behind the layers, whose rate, colour, timecode and sound a render keeps;
  // nothing for image files and the test card.
  virtual const VideoFileSource* AsVideo() const { return nullptr; }
};

}  // namespace lumivane::cli
