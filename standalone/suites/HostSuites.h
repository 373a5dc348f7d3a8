// Suites the host serves itself (the pixel services serve sampling and float iteration).
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// PF_GetFloatingPointColorFromColorDef: the float colour the host holds for the checked-out colour
// parameter at its checkout time, else its 8-bit colour / 255.
const PF_ColorParamSuite1& ColorParamSuite();

// PF_UpdateParamUI: records the panel state (ui_flags, flags) in the parameter store.
const PF_ParamUtilsSuite2& ParamUtilsSuite();

// PF_GetPixelFormat of a world the host made (platform_ref points to its HostWorld); any other
// world gives PF_Err_BAD_CALLBACK_PARAM. The host makes and disposes no worlds for the effect.
const PF_WorldSuite2& WorldSuite();

}  // namespace lumivane::standalone
