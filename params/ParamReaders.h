// Parameter values at a given time, fetched from the host one checkout at a time.
#pragma once

#include "host/RenderContext.h"
#include "host/interface/HostInterface.h"

namespace lumivane {

struct PointValue {
  double x = 0;
  double y = 0;
};

// Slider or angle value (angles in degrees), exactly value x 2^-16.
double ReadFixed(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale);
// The host's point coordinates, each exactly value x 2^-16.
PointValue ReadPoint(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale);
// Popup (choices from 1) or checkbox (non-zero is on) value, unchanged.
A_long ReadInt(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale);
// The 8-bit colour with alpha forced to 255.
PF_Pixel8 ReadColor8(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale);

// The deeper colours take the host's float colour when its API version offers one, else widen the
// 8-bit colour. A missing colour-param suite throws PF_Err_BAD_CALLBACK_PARAM.
PF_Pixel16 ReadColor16(RenderContext& context, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale);
PF_PixelFloat ReadColorFloat(RenderContext& context, PF_ParamIndex index, A_long time, A_long time_step,
                             A_u_long time_scale);

// True when the host's effect-API version (12.11 and later) hands out float colours.
bool HostHasFloatColor(const PF_SpecVersion& version);

}  // namespace lumivane
