/*
 * Connects the effect's parameter calls to the host's ParamStore. AddParam fills the store,
 * CheckoutParam builds a definition from it for the requested time and notes the record's address
 * in the command, and CheckinParam removes that note. These three find their command through
 * effect_ref and let Injected replace the outcome with a planned error.
 */
#include "standalone/core/InteractCallbacks.h"

#include <cstring>
#include <exception>
#include <new>

#include "standalone/Host.h"
#include "standalone/HostCommand.h"

namespace lumivane::standalone {
namespace {

PF_Err Abort(PF_ProgPtr) { return PF_Err_NONE; }
PF_Err Progress(PF_ProgPtr, A_long, A_long) { return PF_Err_NONE; }

}  // namespace

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  HostCommand& command = CommandOf(effect_ref);
  PF_Err code = PF_Err_NONE;
  if (Injected(command, HostCallback::kAddParam, &code)) return code;
  if (command.host == nullptr || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (index != -1) return PF_Err_INVALID_INDEX;
  try {
    command.host->params().Add(*def);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first to keep its own
    // error code.
    return PF_Err_OUT_OF_MEMORY;
  } catch (const std::exception&) {
    return PF_Err_UNRECOGNIZED_PARAM_TYPE;
  }
  return PF_Err_NONE;
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long /*time_step*/,
                     A_u_long time_scale, PF_ParamDef* param) {
  HostCommand& command = CommandOf(effect_ref);
  // Counted before the argument checks, so refused checkouts count as well.
  if (command.host != nullptr) ++command.host->atomic_counters().param_checkouts;
  if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // Cleared ahead of the injected, time scale and index errors, so those returns leave zeros in
  // the caller's record.
  std::memset(param, 0, sizeof *param);
  PF_Err code = PF_Err_NONE;
  if (Injected(command, HostCallback::kCheckoutParam, &code)) return code;
  if (command.host == nullptr || time_scale == 0) return PF_Err_BAD_CALLBACK_PARAM;

  const ParamStore& store = command.host->params();
  if (index < 0 || index >= store.size()) return PF_Err_INVALID_INDEX;
  // A what_time of 50 at a time_scale of 25 gives 2.0 seconds.
  const double seconds = static_cast<double>(what_time) / static_cast<double>(time_scale);
  if (index == 0) {
    *param = command.param_records.at(0);
  } else {
    store.FillDefinition(index, seconds, command.in_data.width, command.in_data.height, command.settings->downsample_x,
                         command.settings->downsample_y, param);
  }
  // Keyed by the record's address: a second checkout into the same record replaces the first
  // entry.
  command.param_checkouts[param] = {index, seconds};
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  HostCommand& command = CommandOf(effect_ref);
  if (command.host != nullptr) ++command.host->atomic_counters().param_checkins;
  // Erased before a planned fault can return, so a check-in that reports an error still ends the
  // checkout.
  command.param_checkouts.erase(param);
  // The effect checks in while unwinding, so a planned exhaustion is reported, never thrown.
  PF_Err code = PF_Err_NONE;
  try {
    if (Injected(command, HostCallback::kCheckinParam, &code)) return code;
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  return PF_Err_NONE;
}

PF_InteractCallbacks MakeInteractCallbacks() {
  PF_InteractCallbacks callbacks{};
  callbacks.checkout_param = CheckoutParam;
  callbacks.checkin_param = CheckinParam;
  callbacks.add_param = AddParam;
  callbacks.abort = Abort;
  callbacks.progress = Progress;
  return callbacks;
}

}  // namespace lumivane::standalone
