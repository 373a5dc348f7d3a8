// One frame: parameters at the shutter times into the kernel record, the motion-blur plan, the
// kernel over the output, then the composite of the source.
#pragma once

#include "host/RenderContext.h"
#include "host/interface/HostInterface.h"

namespace lumivane {

PF_Err RenderFrame8(RenderContext& context);
PF_Err RenderFrame16(RenderContext& context);
PF_Err RenderFrameFloat(RenderContext& context);

}  // namespace lumivane
