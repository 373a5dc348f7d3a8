/*
 * Renders the effect over caller-supplied arrays, one frame per call. Construction proves the
 * settings on a throwaway 1 x 1 host; the host used for frames is built by the first render call.
 * Each call then reads the array into the layer world, renders into the output world and converts
 * that into the caller's samples. The host, both worlds and the test that they still fit the frame
 * belong together under the mutex.
 */
#include "python/ArrayRenderer.h"

#include "cli/CliError.h"
#include "cli/EffectErrors.h"
#include "cli/RenderSetup.h"
#include "standalone/render/Downsample.h"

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
  // The host is dropped at once: only the exceptions its setup can throw matter here.
  PreparedHost(entry_, host_settings_, controls_, 1, 1, depth);
}

ArrayRenderer::~ArrayRenderer() = default;

std::unique_ptr<Host> PreparedHost(PF_EffectEntryFunc entry, const standalone::HostSettings& settings,
                                   const std::vector<cli::ControlSetting>& controls, A_long width, A_long height,
                                   PixelDepth depth) {
  auto host = std::make_unique<Host>(entry);
  cli::CheckEffect(host->GlobalSetup(), "in global setup");
  cli::CheckEffect(host->ParamsSetup(), "registering its controls");
  // Ahead of the caller's controls, so that a point given explicitly is written last and stands.
  host->params().ResolvePointDefaults(width, height);
  cli::ApplyControlSettings(host->params(), controls, depth, cli::LayerSize{width, height}, settings);
  host->settings() = settings;
  return host;
}

FrameSize ArrayRenderer::OutputSize(const ArrayImage& image) const {
  return FrameSize{standalone::DownsampledSize(static_cast<A_long>(image.height), host_settings_.downsample_y),
                   standalone::DownsampledSize(static_cast<A_long>(image.width), host_settings_.downsample_x)};
}

void ArrayRenderer::Render(const ArrayImage& image, double seconds, void* samples) {
  CheckArrayImage(image);
  const A_long ticks = cli::TicksAt(seconds, host_settings_);
  const PixelDepth depth = cli::RenderDepthFor(options_, NaturalDepth(image.type));
  const A_long width = static_cast<A_long>(image.width);
  const A_long height = static_cast<A_long>(image.height);
  const FrameSize size = OutputSize(image);

  // Everything above reads only the arguments and members that stay unchanged after construction,
  // so it needs no lock.
  const std::lock_guard lock(mutex_);
  if (!host_ || layer_.depth() != depth || layer_.width() != width || layer_.height() != height) {
    // Emptied before the rebuild: if setup throws, host_ stays null and the next call starts over
    // instead of pairing an old host with a new size.
    host_.reset();
    layer_ = HostWorld();
    out_ = HostWorld();
    host_ = PreparedHost(entry_, host_settings_, controls_, width, height, depth);
    layer_ = HostWorld(depth, width, height);
  }
  ReadArrayIntoWorld(image, alpha_ == cli::AlphaStorage::kPremultiplied, layer_, host_settings_.threads);

  standalone::FrameRequest request;
  request.layer = &layer_;
  request.time = ticks;
  request.path = options_.path;
  cli::CheckEffect(host_->RenderFrame(request, &out_), "rendering");
  // The caller sized `samples` from OutputSize, so a frame of another size would be written past
  // or short of its rows.
  if (out_.width() != size.width || out_.height() != size.height) {
    throw cli::CliError(cli::ErrorKind::kInternal, "the host rendered a frame of another size than the array's");
  }
  WriteWorldSamples(out_, image.type, alpha_, samples, host_settings_.threads);
}

}  // namespace lumivane::python
