/*
 * Prepares and starts a frame on the smart path, and picks the frame renderer by pixel depth for
 * both paths. SmartPreRender checks the layer out and reports which area will be produced;
 * SmartRender later fetches the pixels of that checkout, stores the worlds in the context and
 * calls RenderFrame. RenderFrame relies on QueryPixelFormat, which remembers its answer in the
 * context.
 */
#include "host/SmartRenderEntries.h"

#include "render/FrameRenderer.h"

namespace lumivane {
namespace {

bool IsEmpty(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

A_long ClampInto(A_long value, A_long low, A_long high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

PF_Err SmartPreRender(RenderContext& context, PF_PreRenderExtra* extra) {
  const PF_InData* in_data = context.in_data;
  PF_RenderRequest request = extra->input->output_request;
  // The request is a copy, so the host's own rectangle stays intact for the clamp below. One pixel
  // is enough here, since only max_result_rect is read from the probe.
  request.rect = PF_LRect{0, 0, 1, 1};
  request.field = PF_Field_FRAME;
  request.preserve_rgb_of_zero_alpha = false;

  // A probe of the layer's largest area, then the real checkout of that area.
  PF_CheckoutResult probe{};
  PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, 9999, &request, in_data->current_time,
                                         in_data->time_step, in_data->time_scale, &probe);
  if (err != PF_Err_NONE) return err;
  const PF_LRect largest = probe.max_result_rect;

  request.rect = largest;
  PF_CheckoutResult checkout{};
  // This checkout has id 0, unlike the probe's 9999, and SmartRender asks for its pixels by that
  // same 0.
  err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time, in_data->time_step,
                                  in_data->time_scale, &checkout);
  if (err != PF_Err_NONE) return err;

  PF_PreRenderOutput* output = extra->output;
  output->result_rect = largest;
  output->max_result_rect = largest;
  // With a layer spanning 0..100, a request of 20..300 gives 20..100. A request of 200..300 first
  // gives 200..200, which the second clamp moves to 100..100, so the result is empty but still
  // inside the layer.
  ClampRect(extra->input->output_request.rect, output->result_rect);
  ClampRect(output->max_result_rect, output->result_rect);
  return PF_Err_NONE;
}

void ClampRect(const PF_LRect& bounds, PF_LRect& rect) {
  // Empty bounds are copied as they are, because ClampInto needs low <= high to give a meaningful
  // edge.
  if (IsEmpty(bounds)) {
    rect = bounds;
    return;
  }
  rect.left = ClampInto(rect.left, bounds.left, bounds.right);
  rect.right = ClampInto(rect.right, bounds.left, bounds.right);
  rect.top = ClampInto(rect.top, bounds.top, bounds.bottom);
  rect.bottom = ClampInto(rect.bottom, bounds.top, bounds.bottom);
}

PF_Err SmartRender(RenderContext& context, PF_SmartRenderExtra* extra) {
  PF_ProgPtr effect_ref = context.in_data->effect_ref;
  PF_EffectWorld* input = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(effect_ref, 0, &input);
  if (err != PF_Err_NONE) return err;
  PF_EffectWorld* output = nullptr;
  err = extra->cb->checkout_output(effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  if (input == nullptr || output == nullptr) return PF_Err_NONE;

  // These must be set before RenderFrame: while the output is null, QueryPixelFormat has no world
  // to ask about and the format stays invalid.
  context.input = input;
  context.output = output;
  context.smart_extra = extra;

  // Tested before the sizes, so an empty request clears the output even if the input has no
  // pixels.
  if (IsEmpty(extra->input->output_request.rect)) {
    return context.in_data->utils->fill(effect_ref, nullptr, nullptr, output);
  }
  if (input->width > 0 && input->height > 0 && output->width > 0 && output->height > 0) {
    return RenderFrame(context);
  }
  return PF_Err_NONE;
}

PF_PixelFormat QueryPixelFormat(RenderContext& context) {
  if (context.pixel_format != PF_PixelFormat_INVALID || context.output == nullptr) return context.pixel_format;

  // Asked of the basic suite directly: the world suite is used for this one query only.
  SPBasicSuite* basic = context.in_data->pica_basicP;
  const void* suite = nullptr;
  // Released on every way out, also when the query throws.
  struct ReleaseWorldSuite {
    SPBasicSuite* basic;
    // A reference, because the guard is built before AcquireSuite runs and must see the pointer
    // that call writes.
    const void* const& suite;
    ~ReleaseWorldSuite() {
      if (suite != nullptr) basic->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    }
  } release{basic, suite};
  const SPErr acquired = basic->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite);
  if (acquired == kSPNoError && suite != nullptr) {
    // If the format is still invalid after this call, RenderFrame's default case refuses the
    // frame.
    static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(context.output, &context.pixel_format);
  } else {
    // Without the suite the deep flag decides; this never yields the float format.
    context.pixel_format =
        (context.output->world_flags & PF_WorldFlag_DEEP) != 0 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
  }
  return context.pixel_format;
}

PF_Err RenderFrame(RenderContext& context) {
  switch (QueryPixelFormat(context)) {
    case PF_PixelFormat_ARGB128:
      return RenderFrameFloat(context);
    case PF_PixelFormat_ARGB64:
      return RenderFrame16(context);
    case PF_PixelFormat_ARGB32:
      return RenderFrame8(context);
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
}

}  // namespace lumivane
