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
#include "standalone/render/Downsample.h"
#include "standalone/render/RenderCallbacks.h"
#include "standalone/world/Rects.h"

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
  const PF_LRect area =
      IntersectRects(PF_LRect{src.origin_x, src.origin_y, src.origin_x + src.width, src.origin_y + src.height},
                     PF_LRect{0, 0, to.width(), to.height()});
  if (area.left >= area.right) return;
  const std::size_t pixel = BytesPerPixel(from.depth());
  const std::size_t bytes = static_cast<std::size_t>(area.right - area.left) * pixel;
  for (A_long y = area.top; y < area.bottom; ++y) {
    const std::byte* row =
        PixelRow<const std::byte>(src, y - src.origin_y) + static_cast<std::size_t>(area.left - src.origin_x) * pixel;
    ClearStaleRows(*to.world(), y, y + 1, StaleRows::Zeroing::kInCache);
    std::memcpy(PixelRow<std::byte>(*to.world(), y) + static_cast<std::size_t>(area.left) * pixel, row, bytes);
  }
}

// The rows of a reused frame that no host operation reached are zeroed, rows in parallel: the
// frame then holds zeros wherever nothing wrote, as a frame cleared up front would.
void FinishClearing(HostWorld& frame, int threads) {
  if (frame.has_stale_rows()) {
    StaleRows& rows = *frame.stale_rows();
    if (rows.AnyStale()) {
      ParallelFor(0, frame.height(), threads, [&](std::int64_t first_row, std::int64_t end_row) {
        rows.Clear(frame, first_row, end_row, StaleRows::Zeroing::kStreaming);
      });
    }
  }
  frame.FinishedClearing();
}

// A world of the layer's size and depth at origin 0, to be read as zeroed. A caller that renders
// frame after frame into one world hands its previous frame back: its pixels are reused, which
// spares fresh pages from the system, and their faults, for every frame. They are not cleared up
// front: host operations zero the rows they reach as they go, just before writing them, and
// FinishClearing the rest, so no pixel is written twice (see StaleRows).
HostWorld ReusedFrame(HostWorld&& previous, PixelDepth depth, A_long width, A_long height) {
  if (previous.empty() || previous.depth() != depth || previous.width() != width || previous.height() != height) {
    return HostWorld(depth, width, height);
  }
  HostWorld frame = std::move(previous);
  PF_EffectWorld& world = *frame.world();
  world.origin_x = 0;
  world.origin_y = 0;
  world.extent_hint = PF_Rect{0, 0, width, height};
  frame.DeferClearing();
  return frame;
}

// The layer as the effect sees it, at the current resolution (the request's reduced layer, or one
// made here); in_data keeps the full-resolution size. Not movable: `world` may point into `reduced`.
class FrameLayer {
 public:
  FrameLayer(const FrameRequest& request, const HostSettings& settings)
      : full_width(request.layer->width()), full_height(request.layer->height()), world_(request.layer) {
    if (!IsFullResolution(settings)) {
      if (request.reduced_layer != nullptr) {
        world_ = request.reduced_layer;
      } else {
        reduced_ = Downsample(*request.layer, settings.downsample_x, settings.downsample_y, settings.threads);
        world_ = &*reduced_;
      }
    }
  }
  FrameLayer(const FrameLayer&) = delete;
  FrameLayer& operator=(const FrameLayer&) = delete;

  const A_long full_width;
  const A_long full_height;

  const HostWorld* world() const { return world_; }
  PixelDepth depth() const { return world_->depth(); }
  A_long width() const { return world_->width(); }
  A_long height() const { return world_->height(); }
  PF_LRect bounds() const { return PF_LRect{0, 0, width(), height()}; }
  // A zeroed world of the layer's size and depth, the frame handed back after a failure.
  HostWorld BlankFrame() const { return HostWorld(depth(), width(), height()); }

 private:
  std::optional<HostWorld> reduced_;
  const HostWorld* world_;
};

// What pre-render leaves for smart render: the worlds the frame is rendered into and the layer
// areas the effect checked out.
struct SmartFrame {
  HostWorld whole;         // the frame of the layer's size, unless the result world is it
  HostWorld result_world;  // the output world of what the effect says it produces
  bool result_covers_layer = false;
  std::map<A_long, PF_LRect> checkout_areas;
};

PF_Err RenderLegacy(Host& host, A_long time, const FrameLayer& layer, HostWorld* out) {
  HostCommand command;
  host.PrepareCommand(command, time, layer.full_width, layer.full_height, layer.world());
  HostWorld output(layer.depth(), layer.width(), layer.height());
  const PF_Err err = host.RunCommand(command, PF_Cmd_RENDER, output.world(), nullptr);
  *out = std::move(output);
  return err;
}

PF_RenderRequest MakeRenderRequest(const FrameRequest& request, const FrameLayer& layer, const HostSettings& settings) {
  PF_RenderRequest render_request{};
  render_request.rect = request.region.value_or(layer.bounds());
  render_request.field = settings.field;
  render_request.channel_mask = PF_ChannelMask_ARGB;
  render_request.preserve_rgb_of_zero_alpha = false;
  return render_request;
}

// Smart pre-render; on success, the worlds of the frame in `frame`. `reusable`, when not null, is
// the caller's previous frame, whose pixels the new frame reuses.
PF_Err PreRender(Host& host, A_long time, const FrameLayer& layer, const PF_RenderRequest& render_request,
                 HostWorld* reusable, SmartFrame* frame) {
  HostCommand command;
  host.PrepareCommand(command, time, layer.full_width, layer.full_height, layer.world());
  PF_PreRenderInput input{};
  input.output_request = render_request;
  input.bitdepth = BitDepthOf(layer.depth());
  PF_PreRenderOutput output{};
  PF_PreRenderCallbacks callbacks = MakePreRenderCallbacks();
  PF_PreRenderExtra extra{&input, &output, &callbacks};
  const PF_Err err = host.RunCommand(command, PF_Cmd_SMART_PRE_RENDER, nullptr, &extra);
  if (err != PF_Err_NONE) return err;
  // The host makes an output world for what the effect says it produces, inside the layer. When
  // that is the whole layer, the output world is the frame handed back.
  const PF_LRect layer_bounds = layer.bounds();
  const PF_LRect result = IntersectRects(output.result_rect, layer_bounds);
  frame->whole = ReusedFrame(reusable != nullptr ? std::move(*reusable) : HostWorld(), layer.depth(), layer.width(),
                             layer.height());
  frame->result_covers_layer =
      result.left == 0 && result.top == 0 && result.right == layer_bounds.right && result.bottom == layer_bounds.bottom;
  frame->result_world = frame->result_covers_layer ? std::move(frame->whole)
                                                   : HostWorld(layer.depth(), result.right - result.left,
                                                               result.bottom - result.top, result.left, result.top);
  frame->checkout_areas = std::move(command.checkout_areas);
  return PF_Err_NONE;
}

// Smart render into the result world, with the layer areas pre-render checked out.
PF_Err SmartRender(Host& host, A_long time, const FrameLayer& layer, const PF_RenderRequest& render_request,
                   SmartFrame& frame) {
  HostCommand command;
  host.PrepareCommand(command, time, layer.full_width, layer.full_height, layer.world());
  command.checkout_areas = std::move(frame.checkout_areas);
  command.output = &frame.result_world;
  PF_SmartRenderInput input{};
  input.output_request = render_request;
  input.bitdepth = BitDepthOf(layer.depth());
  PF_SmartRenderCallbacks callbacks = MakeSmartRenderCallbacks();
  PF_SmartRenderExtra extra{&input, &callbacks, nullptr};
  return host.RunCommand(command, PF_Cmd_SMART_RENDER, nullptr, &extra);
}

// The frame of the layer's size: the result world itself, or the result placed into the whole;
// zero wherever nothing wrote.
HostWorld HandBack(SmartFrame&& frame, int threads) {
  if (frame.result_covers_layer) {
    FinishClearing(frame.result_world, threads);
    return std::move(frame.result_world);
  }
  PlaceInto(frame.result_world, frame.whole);
  FinishClearing(frame.whole, threads);
  return std::move(frame.whole);
}

}  // namespace

PF_Err Host::RenderFrame(const FrameRequest& request, HostWorld* out) {
  if (request.layer == nullptr) throw std::invalid_argument("RenderFrame: no layer to render");
  if (out == nullptr) throw std::invalid_argument("RenderFrame: no world to render into");
  const FrameLayer layer(request, settings_);
  if (request.path == RenderPath::kLegacy) return RenderLegacy(*this, request.time, layer, out);

  const PF_RenderRequest render_request = MakeRenderRequest(request, layer, settings_);
  SmartFrame frame;
  HostWorld* reusable = out != request.layer ? out : nullptr;
  const PF_Err pre_render_err = PreRender(*this, request.time, layer, render_request, reusable, &frame);
  if (pre_render_err != PF_Err_NONE) {
    *out = layer.BlankFrame();
    return pre_render_err;
  }
  const PF_Err err = SmartRender(*this, request.time, layer, render_request, frame);
  *out = HandBack(std::move(frame), settings_.threads);
  return err;
}

}  // namespace lumivane::standalone
