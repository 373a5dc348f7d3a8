// Greys out the controls that have no effect at the current settings and brings them back.
#pragma once

#include "host/RenderContext.h"
#include "host/interface/HostInterface.h"

namespace lumivane {

// Sends three panel updates ("Color", "Allow Brightening", "Direction") from the values passed with
// the command; returns the result of the last. A missing param-utils suite throws 516.
PF_Err UpdateParamsUI(RenderContext& context);

// Each sends a changed copy of the host's record at `index` and returns the host's result.
PF_Err DisableParam(RenderContext& context, PF_ParamIndex index);
PF_Err EnableParam(RenderContext& context, PF_ParamIndex index);

}  // namespace lumivane
