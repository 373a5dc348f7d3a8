/*
 * Serves one test card to every frame; Prepare must run before the first Layer call, because it
 * sets how many uses the card is kept for.
 */
#include "cli/pipeline/TestCardSource.h"

#include "cli/TestCard.h"
#include "standalone/image/Image.h"

namespace lumivane::cli {

LayerFormat TestCardSource::Prepare(const std::vector<OutputFrame>& frames) {
  card_.Expect(static_cast<std::int64_t>(frames.size()));
  LayerFormat format;
  format.width = kTestCardWidth;
  format.height = kTestCardHeight;
  return format;
}

std::shared_ptr<const standalone::HostWorld> TestCardSource::Layer(const OutputFrame&, standalone::PixelDepth depth) {
  // The depth matters only in the call that makes the card; later calls share that world.
  return card_.Get([&] { return standalone::WorldFromImage(MakeTestCard(depth)); });
}

}  // namespace lumivane::cli
