// The host's callbacks of the smart render path: layer checkout at pre-render, then the layer's
// pixels and the output world at render. They work on the command that effect_ref names.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// Answers max_result_rect = the layer's bounds in its pixel grid and remembers the area asked for
// (clipped to the layer) under the checkout identifier, for the smart render that follows. Only parameter 0, the layer,
// can be checked out.
PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id, const PF_RenderRequest* request,
                     A_long what_time, A_long time_step, A_u_long time_scale, PF_CheckoutResult* result);

// A world holding the layer's pixels over the area checked out under the identifier, with
// origin_x/origin_y where that area starts. Held until the command ends.
PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id);

// The world for the result rectangle, with its origin.
PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output);

PF_PreRenderCallbacks MakePreRenderCallbacks();
PF_SmartRenderCallbacks MakeSmartRenderCallbacks();

}  // namespace lumivane::standalone
