/*
 * Answers an effect's checkout calls during smart pre-render and smart render, with all state kept
 * in the command that effect_ref resolves to. Pre-render records a clipped area per checkout
 * identifier; HostRender.cpp moves those areas into the smart render's command, where a pixel
 * checkout turns one into a view of the layer. An identifier must therefore be recorded before its
 * pixels are asked for. Failures come back as PF_Err codes, allocation failure included.
 */
#include "standalone/render/RenderCallbacks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "standalone/Host.h"
#include "standalone/HostCommand.h"
#include "standalone/compositing/WorldPixels.h"
#include "standalone/world/Rects.h"

namespace lumivane::standalone {
namespace {

// Paired with the life of a view: +1 when one is made, -1 when one is dropped. A command without a
// host is not counted.
void AdjustHeld(HostCommand& command, std::int64_t delta) {
  if (command.host != nullptr) command.host->atomic_counters().layer_checkouts_held += delta;
}

// The layer's pixels over `rect` (inside the layer), as a world that starts at the rectangle and
// reads the layer's own rows: no copy, since the effect only reads its input. The layer outlives
// the command, and platform_ref still names the layer's HostWorld (its depth).
std::unique_ptr<PF_EffectWorld> ViewArea(const HostWorld& layer, const PF_LRect& rect) {
  // Copying the whole struct keeps the layer's row stride, which the narrower view needs to step
  // from row to row.
  auto view = std::make_unique<PF_EffectWorld>(*layer.world());
  view->width = rect.right - rect.left;
  view->height = rect.bottom - rect.top;
  // With 4-byte pixels, a rectangle starting at left 10, top 20 points 40 bytes into row 20. An
  // empty rectangle has no first pixel, so data is null.
  view->data = view->width > 0 && view->height > 0
                   ? PixelRow<std::byte>(*layer.world(), rect.top) +
                         static_cast<std::size_t>(rect.left) * BytesPerPixel(layer.depth())
                   : nullptr;
  view->extent_hint = PF_Rect{0, 0, view->width, view->height};
  view->origin_x = rect.left;
  view->origin_y = rect.top;
  return view;
}

}  // namespace

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id, const PF_RenderRequest* request,
                     A_long, A_long, A_u_long, PF_CheckoutResult* result) {
  HostCommand& command = CommandOf(effect_ref);
  PF_Err code = PF_Err_NONE;
  if (Injected(command, HostCallback::kCheckoutLayer, &code)) return code;
  if (request == nullptr || result == nullptr || command.layer == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (index != 0) return PF_Err_INVALID_INDEX;
  // The layer is one still image: the same pixels at every time.
  const PF_LRect bounds{0, 0, command.layer->width(), command.layer->height()};
  std::memset(result, 0, sizeof *result);
  // On a 100x50 layer, a request of (80, -10, 130, 20) becomes (80, 0, 100, 20). A request wholly
  // outside becomes (0, 0, 0, 0) and still succeeds.
  result->result_rect = IntersectRects(request->rect, bounds);
  result->max_result_rect = bounds;
  result->par = command.in_data.pixel_aspect_ratio;
  result->ref_width = command.layer->width();
  result->ref_height = command.layer->height();
  try {
    command.checkout_areas[checkout_id] = result->result_rect;
    HostCommand::LayerCheckout& checkout = command.layer_checkouts[checkout_id];
    checkout.rect = result->result_rect;
    // Reusing an identifier replaces its area, so a view of the old one is dropped and pointers to
    // it end here.
    if (checkout.pixels != nullptr) {
      checkout.pixels.reset();
      AdjustHeld(command, -1);
    }
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
  HostCommand& command = CommandOf(effect_ref);
  if (pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *pixels = nullptr;
  PF_Err code = PF_Err_NONE;
  if (Injected(command, HostCallback::kCheckoutLayerPixels, &code)) return code;
  // Looked up with find, since operator[] would turn an unknown identifier into an empty area
  // instead of an error.
  const auto area = command.checkout_areas.find(checkout_id);
  if (area == command.checkout_areas.end() || command.layer == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    HostCommand::LayerCheckout& checkout = command.layer_checkouts[checkout_id];
    // Repeated checkouts share one view and count once, so a single checkin releases it.
    if (checkout.pixels == nullptr) {
      checkout.rect = area->second;
      checkout.pixels = ViewArea(*command.layer, checkout.rect);
      AdjustHeld(command, +1);
    }
    *pixels = checkout.pixels.get();
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
  HostCommand& command = CommandOf(effect_ref);
  const auto found = command.layer_checkouts.find(checkout_id);
  if (found == command.layer_checkouts.end()) return PF_Err_BAD_CALLBACK_PARAM;
  // The entry outlives its view, so a second checkin succeeds without lowering the count again.
  if (found->second.pixels != nullptr) {
    found->second.pixels.reset();
    AdjustHeld(command, -1);
  }
  return PF_Err_NONE;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  HostCommand& command = CommandOf(effect_ref);
  if (output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = nullptr;
  PF_Err code = PF_Err_NONE;
  if (Injected(command, HostCallback::kCheckoutOutput, &code)) return code;
  // SmartRender points this at the result world, which the effect borrows and writes in place.
  if (command.output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = command.output->world();
  return PF_Err_NONE;
}

PF_PreRenderCallbacks MakePreRenderCallbacks() {
  PF_PreRenderCallbacks callbacks{};
  callbacks.checkout_layer = CheckoutLayer;
  return callbacks;
}

PF_SmartRenderCallbacks MakeSmartRenderCallbacks() {
  PF_SmartRenderCallbacks callbacks{};
  callbacks.checkout_layer_pixels = CheckoutLayerPixels;
  callbacks.checkin_layer_pixels = CheckinLayerPixels;
  callbacks.checkout_output = CheckoutOutput;
  return callbacks;
}

}  // namespace lumivane::standalone
