// The host's two render paths for one frame: legacy PF_Cmd_RENDER, and smart pre-render followed
// by smart render. Each frame has its own commands and worlds, so frames may render at once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "standalone/Host.h"
#include "standalone/HostCommand.h"
#include "standalone/compositing/WorldPixels.h"
#include "standalone/parallel/ParallelFor.h"
#include "standalone/world/Rects.h"
#include "standalone/render/Downsample.h"
#include "standalone/render/RenderCallbacks.h"

namespace lumivane::standalone {
namespace {

bool IsFullResolution(const HostSettings& s) {
  return static_cast<std::int64_t>(s.downsample_x.num) == s.downsample_x.den &&
         static_cast<std::int64_t>(s.downsample_y.num) == s.downsample_y.den;
}

A_short BitDepthOf(PixelDepth depth) { return static_cast<A_short>(static_cast<int>(depth)); }

// Copies `from`, which starts at (origin_x, origin_y) of the layer's grid, into `to` (the whole
// layer at the current resolution, origin 0), clipped to `to`.
void PlaceInto(const HostWorld& from, HostWorld& to) {
  const PF_EffectWorld& src = *from.world();
  const PF_LRect area = IntersectRects(PF_LRect{src.origin_x, src.origin_y, src.origin_x + src.width,
                                           src.origin_y + src.height},
                                  PF_LRect{0, 0, to.width(), to.height()});
  if (area.left >= area.right) return;
  const std::size_t pixel = BytesPerPixel(from.depth());
  const std::size_t bytes = static_cast<std::size_t>(area.right - area.left) * pixel;
  for (A_long y = area.top; y < area.bottom; ++y) {
    const std::byte* row = PixelRow<const std::byte>(src, y - src.origin_y) +
                           static_cast<std::size_t>(area.left - src.origin_x) * pixel;
    std::memcpy(PixelRow<std::byte>(*to.world(), y) + static_cast<std::size_t>(area.left) * pixel, row, bytes);
  }
}

// A zeroed world of the layer's size and depth at origin 0. A caller that renders frame after frame
// into one world hands its previous frame back: its pixels are reused (zeroed, rows in parallel),
// which spares fresh pages from the system, and their faults and zeroing, for every frame.
HostWorld ZeroedFrame(HostWorld&& previous, PixelDepth depth, A_long width, A_long height, int threads) {
  if (previous.empty() || previous.depth() != depth || previous.width() != width || previous.height() != height) {
    return HostWorld(depth, width, height);
  }
  HostWorld frame = std::move(previous);
  PF_EffectWorld& world = *frame.world();
  world.origin_x = 0;
  world.origin_y = 0;
  world.extent_hint = PF_Rect{0, 0, width, height};
  ParallelFor(0, height, threads, [&](std::int64_t first_row, std::int64_t end_row) {
    frame.ClearRows(static_cast<A_long>(first_row), static_cast<A_long>(end_row));
  });
  return frame;
}

}  // namespace

PF_Err Host::RenderFrame(const FrameRequest& request, HostWorld* out) {
  if (request.layer == nullptr) throw std::invalid_argument("RenderFrame: no layer to render");
  if (out == nullptr) throw std::invalid_argument("RenderFrame: no world to render into");

  // The effect sees the layer at the current resolution; in_data keeps its full-resolution size.
  std::optional<HostWorld> reduced;
  const HostWorld* layer = request.layer;
  if (!IsFullResolution(settings_)) {
    if (request.reduced_layer != nullptr) {
      layer = request.reduced_layer;
    } else {
      reduced = Downsample(*request.layer, settings_.downsample_x, settings_.downsample_y, settings_.threads);
      layer = &*reduced;
    }
  }
  const A_long full_width = request.layer->width();
  const A_long full_height = request.layer->height();
  const PF_LRect layer_bounds{0, 0, layer->width(), layer->height()};

  if (request.path == RenderPath::kLegacy) {
    HostCommand command;
    PrepareCommand(command, request.time, full_width, full_height, layer);
    HostWorld output(layer->depth(), layer->width(), layer->height());
    const PF_Err err = RunCommand(command, PF_Cmd_RENDER, output.world(), nullptr);
    *out = std::move(output);
    return err;
  }

  PF_RenderRequest render_request{};
  render_request.rect = request.region.value_or(layer_bounds);
  render_request.field = settings_.field;
  render_request.channel_mask = PF_ChannelMask_ARGB;
  render_request.preserve_rgb_of_zero_alpha = false;

  HostWorld whole;
  HostWorld result_world;
  bool result_covers_layer = false;
  std::map<A_long, PF_LRect> checkout_areas;
  {
    HostCommand command;
    PrepareCommand(command, request.time, full_width, full_height, layer);
    PF_PreRenderInput input{};
    input.output_request = render_request;
    input.bitdepth = BitDepthOf(layer->depth());
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks callbacks = MakePreRenderCallbacks();
    PF_PreRenderExtra extra{&input, &output, &callbacks};
    const PF_Err err = RunCommand(command, PF_Cmd_SMART_PRE_RENDER, nullptr, &extra);
    if (err != PF_Err_NONE) {
      *out = HostWorld(layer->depth(), layer->width(), layer->height());
      return err;
    }
    // The host makes an output world for what the effect says it produces, inside the layer. When
    // that is the whole layer, the output world is the frame handed back.
    const PF_LRect result = IntersectRects(output.result_rect, layer_bounds);
    whole = ZeroedFrame(out != request.layer ? std::move(*out) : HostWorld(), layer->depth(), layer->width(),
                        layer->height(), settings_.threads);
    result_covers_layer = result.left == 0 && result.top == 0 && result.right == layer_bounds.right &&
                          result.bottom == layer_bounds.bottom;
    result_world = result_covers_layer ? std::move(whole)
                                       : HostWorld(layer->depth(), result.right - result.left,
                                                   result.bottom - result.top, result.left, result.top);
    checkout_areas = std::move(command.checkout_areas);
  }

  HostCommand command;
  PrepareCommand(command, request.time, full_width, full_height, layer);
  command.checkout_areas = std::move(checkout_areas);
  command.output = &result_world;
  PF_SmartRenderInput input{};
  input.output_request = render_request;
  input.bitdepth = BitDepthOf(layer->depth());
  PF_SmartRenderCallbacks callbacks = MakeSmartRenderCallbacks();
  PF_SmartRenderExtra extra{&input, &callbacks, nullptr};
  const PF_Err err = RunCommand(command, PF_Cmd_SMART_RENDER, nullptr, &extra);

  if (result_covers_layer) {
    *out = std::move(result_world);
  } else {
    PlaceInto(result_world, whole);
    *out = std::move(whole);
  }
  return err;
}

}  // namespace lumivane::standalone
