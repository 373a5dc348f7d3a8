/*
 * Answers pixel format queries for worlds owned by a HostWorld, found through the world's
 * platform_ref. The creating and disposing slots are filled with functions that only return an
 * error.
 */
#include "standalone/HostCommand.h"
#include "standalone/core/CurrentCommand.h"
#include "standalone/suites/HostSuites.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {
namespace {

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  if (world == nullptr || format == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // The command is needed only for planned failures; outside a command the query is still
  // answered.
  if (const HostCommand* command = CurrentCommand()) {
    PF_Err code = PF_Err_NONE;
    if (Injected(*command, HostCallback::kGetPixelFormat, &code)) return code;
  }
  // A host world points back to its HostWorld, which describes exactly this world.
  const auto* owner = static_cast<const HostWorld*>(world->platform_ref);
  // Compares addresses: a struct copy of a host world carries the same platform_ref but lies
  // elsewhere, so it is refused.
  if (owner == nullptr || owner->world() != world) return PF_Err_BAD_CALLBACK_PARAM;
  *format = owner->pixel_format();
  return PF_Err_NONE;
}

PF_Err NewWorld(PF_ProgPtr, A_long, A_long, PF_Boolean, PF_PixelFormat, PF_EffectWorld*) {
  return PF_Err_INVALID_CALLBACK;
}
PF_Err DisposeWorld(PF_ProgPtr, PF_EffectWorld*) { return PF_Err_INVALID_CALLBACK; }

}  // namespace

const PF_WorldSuite2& WorldSuite() {
  static const PF_WorldSuite2 suite{NewWorld, DisposeWorld, GetPixelFormat};
  return suite;
}

}  // namespace lumivane::standalone
