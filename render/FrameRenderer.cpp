#include "render/FrameRenderer.h"

namespace lumivane {

PF_Err RenderFrame8(RenderContext&) { return PF_Err_NONE; }
PF_Err RenderFrame16(RenderContext&) { return PF_Err_NONE; }
PF_Err RenderFrameFloat(RenderContext&) { return PF_Err_NONE; }

}  // namespace lumivane
