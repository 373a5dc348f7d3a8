// The input a preview was started with, read through the same layer source as `lumivane render`
// (a still image, an image sequence, or the built-in test card): checked once at the start, and
// each frame's layer read on first use at each depth and kept while the page works on it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/FramePattern.h"
#include "cli/pipeline/LayerSource.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

class PreviewLayer {
 public:
  // Checks the input (every frame of a sequence, as a render of all of them would). Throws
  // CliError for an input the command refuses.
  explicit PreviewLayer(std::string input);

  const std::string& input() const { return input_; }
  A_long width() const { return format_.width; }
  A_long height() const { return format_.height; }
  standalone::PixelDepth natural_depth() const { return format_.natural_depth; }
  // A sequence's frames on disk; unset for a still or the test card, whose layer is the same at
  // every frame.
  const std::optional<FrameRange>& frames() const { return frames_; }

  // The layer of a frame at a depth, and at 1/downsample of its size through the host's own
  // downsampling (made once and kept, as the layer is, for the frames rendered while the hand
  // moves). Several renders may share them; they are only read from.
  std::shared_ptr<const standalone::HostWorld> At(std::int64_t frame, standalone::PixelDepth depth);
  std::shared_ptr<const standalone::HostWorld> Reduced(std::int64_t frame, standalone::PixelDepth depth,
                                                       int downsample);

  // The input file's part and channels (null for the test card), and what the file of a frame
  // says about itself (its windows and metadata; empty until At() has read that frame).
  const InputLayer* file_layer() const { return format_.file_layer ? &*format_.file_layer : nullptr; }
  CarriedHeader HeaderAt(std::int64_t frame, standalone::PixelDepth depth);

 private:
  struct Kept {
    std::int64_t frame;
    standalone::PixelDepth depth;
    int downsample;  // 1: the layer as read
    std::shared_ptr<const standalone::HostWorld> world;
    CarriedHeader header;
  };
  std::shared_ptr<const standalone::HostWorld> Find(std::int64_t frame, standalone::PixelDepth depth, int downsample);
  void Keep(Kept kept);

  std::string input_;
  std::unique_ptr<LayerSource> source_;
  std::optional<FrameRange> frames_;
  LayerFormat format_;
  std::mutex mutex_;
  std::list<Kept> kept_;  // the most recently used first
};

}  // namespace lumivane::cli::preview
