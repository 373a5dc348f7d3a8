#include "params/ParamsUI.h"

#include <cstdint>

#include "params/ParamIndex.h"

namespace lumivane {
namespace {

// Types whose controls have no twirly to collapse. Compared unsigned, so a negative type, like one
// above the known range, counts as collapsible.
bool CollapsesWhenDisabled(PF_ParamType type) {
  switch (static_cast<std::uint32_t>(type)) {
    case PF_Param_LAYER:
    case PF_Param_CHECKBOX:
    case PF_Param_COLOR:
    case PF_Param_POINT:
    case PF_Param_POPUP:
    case PF_Param_ARBITRARY_DATA:
    case PF_Param_PATH:
      return false;
    default:
      return true;
  }
}

PF_Err SendPanelState(RenderContext& context, PF_ParamIndex index, const PF_ParamDef& copy) {
  return context.suites.ParamUtils().PF_UpdateParamUI(context.in_data->effect_ref, index, &copy);
}

}  // namespace

PF_Err DisableParam(RenderContext& context, PF_ParamIndex index) {
  PF_ParamDef copy = *context.params[index];
  copy.ui_flags |= PF_PUI_DISABLED;
  if (CollapsesWhenDisabled(copy.param_type)) copy.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
  return SendPanelState(context, index, copy);
}

PF_Err EnableParam(RenderContext& context, PF_ParamIndex index) {
  PF_ParamDef copy = *context.params[index];
  copy.ui_flags &= ~PF_PUI_DISABLED;
  return SendPanelState(context, index, copy);
}

PF_Err UpdateParamsUI(RenderContext& context) {
  const bool color_from_source = context.params[kParamColorFromSource]->u.bd.value != 0;
  const A_long shape = context.params[kParamShape]->u.pd.value;

  // The first two results are not examined: the panel is brought up to date whatever they say.
  if (color_from_source) {
    DisableParam(context, kParamColor);
    EnableParam(context, kParamAllowBrightening);
  } else {
    EnableParam(context, kParamColor);
    DisableParam(context, kParamAllowBrightening);
  }
  return shape == kShapeRound ? DisableParam(context, kParamDirection) : EnableParam(context, kParamDirection);
}

}  // namespace lumivane
