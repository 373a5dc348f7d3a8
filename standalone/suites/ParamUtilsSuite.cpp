/*
 * Copies the panel state an effect sends for one parameter into the host's parameter store, after
 * the null, planned-failure and index checks have passed.
 */
#include "standalone/Host.h"
#include "standalone/HostCommand.h"
#include "standalone/suites/HostSuites.h"

namespace lumivane::standalone {
namespace {

PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* param) {
  if (effect_ref == nullptr || param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  HostCommand& command = CommandOf(effect_ref);
  PF_Err code = PF_Err_NONE;
  if (Injected(command, HostCallback::kUpdateParamUI, &code)) return code;
  if (command.host == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  ParamStore& store = command.host->params();
  // Index 0 is refused as well: with a store of size 3, only 1 and 2 can be updated.
  if (index <= 0 || index >= store.size()) return PF_Err_INVALID_INDEX;
  HostParam& target = store.at(index);
  target.ui_flags = param->ui_flags;
  target.flags = param->flags;
  // Keeps the whole record as sent, while only the two flag fields above are applied to the
  // parameter itself.
  target.last_sent = *param;
  ++target.ui_updates;
  return PF_Err_NONE;
}

}  // namespace

const PF_ParamUtilsSuite2& ParamUtilsSuite() {
  static const PF_ParamUtilsSuite2 suite{UpdateParamUI};
  return suite;
}

}  // namespace lumivane::standalone
