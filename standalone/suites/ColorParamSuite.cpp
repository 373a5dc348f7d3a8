/*
 * Turns a colour parameter record into a floating-point colour. A record found among the command's
 * checkouts is evaluated from the host's parameter store at the index and time saved with the
 * checkout; otherwise the colour is converted from the value inside the record.
 */
#include "standalone/Host.h"
#include "standalone/HostCommand.h"
#include "standalone/params/ParamValue.h"
#include "standalone/suites/HostSuites.h"

namespace lumivane::standalone {
namespace {

PF_Err GetFloatingPointColorFromColorDef(PF_ProgPtr effect_ref, const PF_ParamDef* color_param,
                                         PF_PixelFloat* float_color) {
  if (effect_ref == nullptr || color_param == nullptr || float_color == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const HostCommand& command = CommandOf(effect_ref);
  PF_Err code = PF_Err_NONE;
  // Tested before the parameter type, so a planned failure wins over the error for a record that
  // is not a colour.
  if (Injected(command, HostCallback::kColorFromColorDef, &code)) return code;
  if (color_param->param_type != PF_Param_COLOR) return PF_Err_BAD_CALLBACK_PARAM;

  // A record the host handed out: the float colour it holds for that parameter at that time.
  const auto checkout = command.param_checkouts.find(color_param);
  // The lookup uses the record's pointer, not its contents. A command without a host has no store
  // to ask and falls through to the record's own value.
  if (checkout != command.param_checkouts.end() && command.host != nullptr) {
    const ParamValue value = command.host->params().ValueAt(checkout->second.index, checkout->second.seconds);
    *float_color = FloatColorOf(value);
    return PF_Err_NONE;
  }
  *float_color = FloatColorOf(color_param->u.cd.value);
  return PF_Err_NONE;
}

}  // namespace

const PF_ColorParamSuite1& ColorParamSuite() {
  static const PF_ColorParamSuite1 suite{GetFloatingPointColorFromColorDef};
  return suite;
}

}  // namespace lumivane::standalone
