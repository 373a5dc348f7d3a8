// The standalone host: runs the effect outside the editing application, exactly as that
// application would, through the effect's MainEntry and the host operations it relies on.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/interface/HostInterface.h"
#include "standalone/HostSettings.h"
#include "standalone/params/ParamStore.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {

struct HostCommand;

// Running totals the tests read to check that commands leave nothing held.
struct HostCounters {
  std::int64_t param_checkouts = 0;
  std::int64_t param_checkins = 0;
  std::int64_t suites_acquired = 0;
  std::int64_t suites_released = 0;
  std::int64_t suites_held = 0;           // acquired and not yet released
  std::int64_t layer_checkouts_held = 0;  // layer pixels still checked out (released at command end)
};

enum class RenderPath { kSmart, kLegacy };

// One frame's request: the layer (at full resolution; the host downsamples it when the settings
// ask for a reduced resolution), the time in host ticks, the path.
struct FrameRequest {
  const HostWorld* layer = nullptr;
  A_long time = 0;
  RenderPath path = RenderPath::kSmart;
  // Smart path: the area the host asks for, in the layer's current pixel grid (default the whole
  // layer). `out` holds zeros outside the area the effect produced.
  std::optional<PF_LRect> region;
  // At a reduced resolution: the layer already downsampled by the settings' factors (Downsample's
  // result), for callers that render many frames of one layer, so it is not made again each frame.
  // Null: the host downsamples `layer` itself.
  const HostWorld* reduced_layer = nullptr;
};

class Host {
 public:
  explicit Host(PF_EffectEntryFunc entry);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();

  HostSettings& settings() { return settings_; }
  const HostSettings& settings() const { return settings_; }

  // The parameter list the effect registered (index 0 is the input layer), with values and keyframes.
  ParamStore& params() { return params_; }
  const ParamStore& params() const { return params_; }

  HostCounters counters() const;

  // Start-up commands. About returns the about text with carriage returns as the effect wrote them.
  PF_Err About(std::string* text, const std::string& return_msg_on_arrival = "");
  PF_Err GlobalSetup();
  PF_Err ParamsSetup();
  A_u_long effect_version() const { return my_version_; }
  PF_OutFlags out_flags() const { return out_flags_; }
  PF_OutFlags2 out_flags2() const { return out_flags2_; }

  // Panel commands (PF_Cmd_USER_CHANGED_PARAM or PF_Cmd_UPDATE_PARAMS_UI) at the given time; the
  // panel state the effect sends lands in params().
  PF_Err UpdateParamsUI(PF_Cmd cmd, A_long time);

  // One frame through the smart path (pre-render, then render) or the legacy render command.
  // `out` receives a world of the layer's size at the current resolution and the layer's depth.
  // Thread-safe: several frames may render at once.
  PF_Err RenderFrame(const FrameRequest& request, HostWorld* out);

  // Sends any command with a fully prepared in-data to the effect (for tests of odd selectors).
  PF_Err SendCommand(PF_Cmd cmd, A_long time, PF_LayerDef* output, void* extra, PF_OutData* out_data);

  PF_EffectEntryFunc entry() const { return entry_; }

  // The parameter count the effect reported in its last parameter setup (0 before).
  A_long num_params() const { return num_params_; }

  // The two steps of every command, for the paths built on them.
  // PrepareCommand fills a command for `time` (host ticks): in-data from the settings (the layer's
  // full-resolution size in width/height, extent_hint over `layer` when given), the callback
  // tables, and the parameter list at that time with params[0] holding `layer`'s world (an empty
  // layer when null). effect_ref points to the command, so it must not move afterwards.
  void PrepareCommand(HostCommand& command, A_long time, A_long layer_width, A_long layer_height,
                      const HostWorld* layer);
  // Calls the effect with the prepared command (the basic suite finds it meanwhile through a
  // thread_local pointer), then releases every layer checkout the effect left.
  PF_Err RunCommand(HostCommand& command, PF_Cmd cmd, PF_LayerDef* output, void* extra);
  // Drops the command's layer checkouts and lowers layer_checkouts_held by those that held pixels.
  void ReleaseLayerCheckouts(HostCommand& command);

  // Internal: counters the callbacks update.
  struct AtomicCounters {
    std::atomic<std::int64_t> param_checkouts{0};
    std::atomic<std::int64_t> param_checkins{0};
    std::atomic<std::int64_t> suites_acquired{0};
    std::atomic<std::int64_t> suites_released{0};
    std::atomic<std::int64_t> layer_checkouts_held{0};
  };
  AtomicCounters& atomic_counters() { return counters_; }

 private:
  PF_EffectEntryFunc entry_;
  HostSettings settings_;
  ParamStore params_;
  AtomicCounters counters_;
  A_u_long my_version_ = 0;
  A_long num_params_ = 0;
  PF_OutFlags out_flags_ = 0;
  PF_OutFlags2 out_flags2_ = 0;
};

}  // namespace lumivane::standalone
