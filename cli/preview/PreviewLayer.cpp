/*
 * Reads layers through one source and keeps the recent ones in a list ordered by use, under one
 * mutex. At reads a full-size layer together with its header; Reduced gets that layer from At and
 * keeps the smaller copy as an entry of its own. Callers receive shared pointers, so a layer
 * dropped from the list lives on until its last user lets go.
 */
#include "cli/preview/PreviewLayer.h"

#include <vector>

#include "cli/CliError.h"
#include "cli/pipeline/LayerSources.h"
#include "standalone/render/Downsample.h"

namespace lumivane::cli::preview {
namespace {

// Layers kept for scrubbing back and forth over a few frames (a 1080p float layer is 33 MB).
constexpr std::size_t kKeptLayers = 6;

OutputFrame FrameNumbered(std::int64_t number) {
  OutputFrame frame;
  frame.number = number;
  return frame;
}

}  // namespace

// Members are initialised in declaration order: source_ is made from input_, since the parameter
// has been moved from, and frames_ then asks source_.
PreviewLayer::PreviewLayer(std::string input)
    : input_(std::move(input)), source_(MakeLayerSource(input_, 0)), frames_(source_->FramesAvailable()) {
  std::vector<OutputFrame> plan;
  if (frames_) {
    // Both ends are included: frames 10 to 12 make a plan of three.
    for (std::int64_t number = frames_->first; number <= frames_->last; ++number) plan.push_back(FrameNumbered(number));
  } else {
    plan.push_back(FrameNumbered(0));
  }
  format_ = source_->Prepare(plan);
}

std::shared_ptr<const standalone::HostWorld> PreviewLayer::Find(std::int64_t frame, standalone::PixelDepth depth,
                                                                int downsample) {
  for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
    if (kept->frame == frame && kept->depth == depth && kept->downsample == downsample) {
      // Moves the entry to the front by relinking it, without copying the layer.
      kept_.splice(kept_.begin(), kept_, kept);
      return kept_.front().world;
    }
  }
  return nullptr;
}

void PreviewLayer::Keep(Kept kept) {
  kept_.push_front(std::move(kept));
  // Entries come in one at a time, so dropping one is enough. Full and reduced layers share the
  // same places.
  if (kept_.size() > kKeptLayers) kept_.pop_back();
}

std::shared_ptr<const standalone::HostWorld> PreviewLayer::At(std::int64_t frame, standalone::PixelDepth depth) {
  // Without a sequence every frame number maps to 0, so all times share one entry.
  if (!frames_) frame = 0;
  const std::lock_guard lock(mutex_);
  if (auto found = Find(frame, depth, 1)) return found;
  if (frames_ && (frame < frames_->first || frame > frames_->last)) {
    throw CliError(ErrorKind::kInput, "frame " + std::to_string(frame) + " is outside the sequence's frames " +
                                          std::to_string(frames_->first) + " to " + std::to_string(frames_->last));
  }
  // Read with the lock held, so a second caller wanting the same frame waits and then finds it
  // kept.
  std::shared_ptr<const standalone::HostWorld> world = source_->Layer(FrameNumbered(frame), depth);
  Keep(Kept{frame, depth, 1, world, source_->Header(FrameNumbered(frame))});
  return world;
}

std::shared_ptr<const standalone::HostWorld> PreviewLayer::Reduced(std::int64_t frame, standalone::PixelDepth depth,
                                                                   int downsample) {
  // Must come before the lock below, because At takes the same mutex. Holding the pointer keeps
  // the full layer alive even if it leaves the list meanwhile.
  const std::shared_ptr<const standalone::HostWorld> full = At(frame, depth);
  if (!frames_) frame = 0;
  const std::lock_guard lock(mutex_);
  if (auto found = Find(frame, depth, downsample)) return found;
  const PF_RationalScale factor{1, static_cast<A_u_long>(downsample)};
  auto reduced = std::make_shared<const standalone::HostWorld>(standalone::Downsample(*full, factor, factor));
  Keep(Kept{frame, depth, downsample, reduced, {}});
  return reduced;
}

CarriedHeader PreviewLayer::HeaderAt(std::int64_t frame, standalone::PixelDepth depth) {
  if (!frames_) frame = 0;
  const std::lock_guard lock(mutex_);
  // Only full-size entries carry a header; Reduced stores an empty one.
  for (const Kept& kept : kept_) {
    if (kept.frame == frame && kept.depth == depth && kept.downsample == 1) return kept.header;
  }
  return {};
}

}  // namespace lumivane::cli::preview
