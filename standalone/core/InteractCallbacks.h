// Parameter interaction callbacks: registration, checkout and check-in.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// Appends a copy of the definition to the host's parameter list; index must be -1.
PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
// The full definition with the value at what_time / time_scale seconds; index 0 gives the input
// layer. An index the effect did not register gives PF_Err_INVALID_INDEX and a zeroed record.
PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param);
PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param);

PF_InteractCallbacks MakeInteractCallbacks();

}  // namespace lumivane::standalone
