#include "cli/preview/PreviewLayer.h"

#include "cli/ImageFiles.h"
#include "cli/TestCard.h"
#include "standalone/image/Image.h"

namespace lumivane::cli::preview {

PreviewLayer::PreviewLayer(std::string input) : input_(std::move(input)) {
  if (input_.empty()) {
    width_ = kTestCardWidth;
    height_ = kTestCardHeight;
    return;
  }
  const ImageFileInfo info = ProbeImageFile(input_);
  width_ = info.width;
  height_ = info.height;
  natural_depth_ = info.natural_depth;
}

const standalone::HostWorld& PreviewLayer::At(standalone::PixelDepth depth) {
  const std::lock_guard lock(mutex_);
  std::unique_ptr<standalone::HostWorld>& world = worlds_[depth];
  if (!world) {
    world = std::make_unique<standalone::HostWorld>(
        input_.empty() ? standalone::WorldFromImage(MakeTestCard(depth)) : ReadLayerFile(input_, depth));
  }
  return *world;
}

}  // namespace lumivane::cli::preview
