// Layers from image files: one still for every frame, or a sequence whose frame N is the file of
// frame N + offset (plate.####.exr, plate.%04d.exr).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "cli/FramePattern.h"
#include "cli/NonFinitePixels.h"
#include "cli/pipeline/LayerSource.h"
#include "cli/pipeline/SharedStill.h"
#include "cli/pipeline/SpareWorlds.h"

namespace lumivane::cli {

class ImageFileSource : public LayerSource {
 public:
  // A still image: the same layer for every frame, read once. `layer_name`: --input-layer.
  static ImageFileSource Still(std::string path, NonFinite nonfinite = NonFinite::kContain,
                               std::string layer_name = "");
  // A sequence: output frame N takes the file of frame N + `frame_offset`. The part and channels
  // are chosen from the first file; every other file must have the same.
  static ImageFileSource Sequence(FramePattern pattern, std::int64_t frame_offset,
                                  NonFinite nonfinite = NonFinite::kContain, std::string layer_name = "");

  ImageFileSource(ImageFileSource&& other) noexcept;

  LayerFormat Prepare(const std::vector<OutputFrame>& frames) override;
  std::shared_ptr<const standalone::HostWorld> Layer(const OutputFrame& frame, standalone::PixelDepth depth) override;
  CarriedHeader Header(const OutputFrame& frame) override;
  int ParallelReads() const override;
  std::vector<std::string> Files(const std::vector<OutputFrame>& frames) const override;

  // A sequence's files on disk, as output frames, when they run without a gap; throws CliError
  // naming the first missing frame, or when there are none.
  std::optional<FrameRange> FramesAvailable() const override;

  // The file an output frame reads (a sequence frame number below 0 is a CliError).
  std::string PathFor(const OutputFrame& frame) const;

 private:
  ImageFileSource(std::string still, std::optional<FramePattern> pattern, std::int64_t frame_offset,
                  NonFinite nonfinite, std::string layer_name)
      : still_(std::move(still)),
        pattern_(std::move(pattern)),
        frame_offset_(frame_offset),
        nonfinite_(nonfinite),
        layer_name_(std::move(layer_name)) {}

  std::string still_;
  std::optional<FramePattern> pattern_;
  std::int64_t frame_offset_ = 0;
  NonFinite nonfinite_ = NonFinite::kContain;
  std::string layer_name_;
  InputLayer layer_;  // chosen from the first file
  LayerFormat format_;
  SharedStill still_layer_;
  SpareWorlds spare_worlds_;  // a sequence's layers, handed back by the render
  // Headers of the files read and not yet asked for by the output (a still's is kept).
  std::mutex headers_mutex_;
  std::map<std::int64_t, CarriedHeader> headers_;
  std::optional<CarriedHeader> still_header_;
};

}  // namespace lumivane::cli
