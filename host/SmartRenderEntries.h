// The effect's side of the two render paths up to the frame renderer.
#pragma once

#include "host/RenderContext.h"
#include "host/interface/HostInterface.h"

namespace lumivane {

PF_Err SmartPreRender(RenderContext& context, PF_PreRenderExtra* extra);
PF_Err SmartRender(RenderContext& context, PF_SmartRenderExtra* extra);
void ClampRect(const PF_LRect& bounds, PF_LRect& rect);
PF_PixelFormat QueryPixelFormat(RenderContext& context);
// Renders through the frame renderer of the output's pixel format; 516 for an unknown format.
PF_Err RenderFrame(RenderContext& context);

}  // namespace lumivane
