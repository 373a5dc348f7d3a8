#include "python/ArrayRenderer.h"

#include "cli/EffectErrors.h"
#include "cli/RenderSetup.h"

namespace lumivane::python {

using standalone::Host;
using standalone::HostWorld;
using standalone::PixelDepth;

ArrayRenderer::ArrayRenderer(PF_EffectEntryFunc entry, const cli::RenderOptions& options,
                             std::vector<cli::ControlSetting> controls, bool premultiplied)
    : entry_(entry),
      options_(options),
      host_settings_(cli::HostSettingsFor(options)),
      controls_(std::move(controls)),
      alpha_(premultiplied ? cli::AlphaStorage::kPremultiplied : cli::AlphaStorage::kStraight) {
  // The depth is known for certain only with the first array; float takes every form of every
  // control, and the first frame checks them again at its own depth.
  const PixelDepth depth = options_.depth ? cli::RenderDepthFor(options_, PixelDepth::kFloat) : PixelDepth::kFloat;
  PreparedHost(1, 1, depth);
}

ArrayRenderer::~ArrayRenderer() = default;

std::unique_ptr<Host> ArrayRenderer::PreparedHost(A_long width, A_long height, PixelDepth depth) const {
  auto host = std::make_unique<Host>(entry_);
  cli::CheckEffect(host->GlobalSetup(), "in global setup");
  cli::CheckEffect(host->ParamsSetup(), "registering its controls");
  host->params().ResolvePointDefaults(width, height);
  cli::ApplyControlSettings(host->params(), controls_, depth, cli::LayerSize{width, height}, host_settings_);
  host->settings() = host_settings_;
  return host;
}

RenderedFrame ArrayRenderer::Render(const ArrayImage& image, double seconds) {
  CheckArrayImage(image);
  const A_long ticks = cli::TicksAt(seconds, host_settings_);
  const PixelDepth depth = cli::RenderDepthFor(options_, NaturalDepth(image.type));
  const A_long width = static_cast<A_long>(image.width);
  const A_long height = static_cast<A_long>(image.height);

  const std::lock_guard lock(mutex_);
  if (!host_ || layer_.depth() != depth || layer_.width() != width || layer_.height() != height) {
    host_.reset();
    layer_ = HostWorld();
    out_ = HostWorld();
    host_ = PreparedHost(width, height, depth);
    layer_ = HostWorld(depth, width, height);
  }
  ReadArrayIntoWorld(image, alpha_ == cli::AlphaStorage::kPremultiplied, layer_, host_settings_.threads);

  standalone::FrameRequest request;
  request.layer = &layer_;
  request.time = ticks;
  request.path = options_.path;
  cli::CheckEffect(host_->RenderFrame(request, &out_), "rendering");

  RenderedFrame frame;
  frame.width = out_.width();
  frame.height = out_.height();
  const std::size_t bytes =
      static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4 * SampleSize(image.type);
  frame.samples = std::make_unique_for_overwrite<std::byte[]>(bytes);
  WriteWorldSamples(out_, image.type, alpha_, frame.samples.get(), host_settings_.threads);
  return frame;
}

}  // namespace lumivane::python
