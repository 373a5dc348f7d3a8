// The command in flight. The effect_ref the host hands the effect points to one of these, so every
// callback finds its command (and its host) from the reference it is given.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host/interface/HostInterface.h"
#include "standalone/HostSettings.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {

class Host;

struct HostCommand {
  // --- core: the command's records ---
  Host* host = nullptr;                    // may be null where a test drives callbacks directly
  const HostSettings* settings = nullptr;  // never null while a command runs
  PF_InData in_data{};
  PF_OutData out_data{};
  std::vector<PF_ParamDef> param_records;  // values at the command's time; [0] the input layer
  std::vector<PF_ParamDef*> param_list;    // what MainEntry receives as params
  PF_UtilCallbacks utils{};                // in_data.utils points here
  // Parameter records the effect holds checked out: which parameter, at what time (seconds). The
  // colour-param suite answers from these.
  struct ParamCheckout {
    PF_ParamIndex index = 0;
    double seconds = 0;
  };
  std::map<const PF_ParamDef*, ParamCheckout> param_checkouts;

  // --- render: the frame's worlds and checkouts ---
  const HostWorld* layer = nullptr;  // the input layer at the current resolution
  struct LayerCheckout {
    PF_LRect rect{};                         // area asked for, in the layer's pixel grid
    std::unique_ptr<PF_EffectWorld> pixels;  // handed out by checkout_layer_pixels: a view of the layer's rows
  };
  std::map<A_long, LayerCheckout> layer_checkouts;  // by checkout identifier; released at command end
  HostWorld* output = nullptr;                      // the world checkout_output hands out
  // Areas checked out at pre-render by identifier; they outlive that command, so the smart render
  // that follows hands out their pixels.
  std::map<A_long, PF_LRect> checkout_areas;
};

inline HostCommand& CommandOf(PF_ProgPtr effect_ref) { return *static_cast<HostCommand*>(effect_ref); }

// Whether this call of `callback` is a failure the command's settings plan (counted either way).
inline bool Injected(const HostCommand& command, HostCallback callback, PF_Err* code) {
  return command.settings->faults.ShouldFail(callback, code);
}

// The settings of the command that effect_ref names; null for a null reference (a test calling a
// callback directly) or a command without settings.
inline const HostSettings* SettingsOf(PF_ProgPtr effect_ref) {
  return effect_ref != nullptr ? CommandOf(effect_ref).settings : nullptr;
}

// Injected, for callbacks that may be called with no command or one without settings: no fault.
inline bool InjectedFault(PF_ProgPtr effect_ref, HostCallback callback, PF_Err* code) {
  const HostSettings* settings = SettingsOf(effect_ref);
  return settings != nullptr && settings->faults.ShouldFail(callback, code);
}

// The thread count the command's settings ask for; 0 (every core) without them.
inline int ThreadsOf(PF_ProgPtr effect_ref) {
  const HostSettings* settings = SettingsOf(effect_ref);
  return settings == nullptr ? 0 : settings->threads;
}

}  // namespace lumivane::standalone
