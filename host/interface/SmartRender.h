// Records and callbacks of the smart pre-render and smart render commands.
#pragma once

#include "EffectWorld.h"
#include "HostTypes.h"

// Smart rendering runs in two steps that share these records. In the pre-render step the effect
// reads the requested area, checks out its input layers under checkout ids and reports the area it
// will produce. The render step then fetches the pixels by those same ids, checks out the output
// and writes it. Whatever the first step leaves in pre_render_data comes back in the second step's
// input.
struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  A_char unused[3];
  A_long reserved[4];
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;  // the largest area the layer can deliver at that time
  PF_RationalScale par;
  A_long solid;
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  A_short reserved;
  A_long reserved2[4];
};

using PF_RenderOutputFlags = A_short;
using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  PF_RenderOutputFlags flags;
  void* pre_render_data;
  // The data is an untyped pointer, so this function must cast it back to the type that was stored
  // before releasing it.
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                           const PF_RenderRequest* request, A_long what_time, A_long time_step, A_u_long time_scale,
                           PF_CheckoutResult* result);
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  A_short reserved;
  void* pre_render_data;
  A_long reserved2[4];
};

struct PF_SmartRenderCallbacks {
  // Takes the checkout id given to checkout_layer, not the parameter index.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
  void* unused;
};
