/*
 * Plays the host's part for one effect entry point. Each call that sends a command builds a
 * HostCommand on its stack, has PrepareCommand fill it from the settings and parameters, and
 * passes it to the effect through RunCommand. Results in out_data must be copied out or stored in
 * the Host before the call returns, since the command ends with it.
 */
#include "standalone/Host.h"

#include <cstring>
#include <stdexcept>

#include "standalone/HostCommand.h"
#include "standalone/core/CurrentCommand.h"
#include "standalone/core/InteractCallbacks.h"
#include "standalone/core/UtilCallbacks.h"
#include "standalone/suites/BasicSuite.h"

namespace lumivane::standalone {

Host::Host(PF_EffectEntryFunc effect_entry) : entry_(effect_entry) {
  if (entry_ == nullptr) throw std::invalid_argument("Host: no effect entry point");
}

Host::~Host() = default;

// Each counter is loaded on its own, so the snapshot need not show a single moment while commands
// run elsewhere. suites_held comes from the two copies above it: 5 acquired and 3 released give 2.
HostCounters Host::counters() const {
  HostCounters snapshot;
  snapshot.param_checkouts = counters_.param_checkouts.load();
  snapshot.param_checkins = counters_.param_checkins.load();
  snapshot.suites_acquired = counters_.suites_acquired.load();
  snapshot.suites_released = counters_.suites_released.load();
  snapshot.suites_held = snapshot.suites_acquired - snapshot.suites_released;
  snapshot.layer_checkouts_held = counters_.layer_checkouts_held.load();
  return snapshot;
}

// Must come before RunCommand, and the command must then stay in place, because in_data.utils and
// in_data.effect_ref hold addresses inside it. It also borrows settings_ and layer, which have to
// outlive it.
void Host::PrepareCommand(HostCommand& command, A_long time, A_long layer_width, A_long layer_height,
                          const HostWorld* layer) {
  command.host = this;
  command.settings = &settings_;
  command.utils = MakeUtilCallbacks();
  command.layer = layer;

  PF_InData& in = command.in_data;
  in = PF_InData{};
  in.inter = MakeInteractCallbacks();
  in.utils = &command.utils;
  in.effect_ref = &command;
  in.quality = settings_.quality;
  in.version = settings_.api_version;
  in.num_params = params_.size();
  in.current_time = time;
  in.time_step = settings_.time_step;
  in.local_time_step = settings_.time_step;
  in.time_scale = settings_.time_scale;
  in.field = settings_.field;
  in.shutter_angle = settings_.shutter_angle;
  in.shutter_phase = settings_.shutter_phase;
  in.width = layer_width;
  in.height = layer_height;
  if (layer != nullptr) in.extent_hint = PF_Rect{0, 0, layer->width(), layer->height()};
  in.downsample_x = settings_.downsample_x;
  in.downsample_y = settings_.downsample_y;
  in.pixel_aspect_ratio = settings_.pixel_aspect_ratio;
  in.pica_basicP = BasicSuite();

  command.out_data = PF_OutData{};

  // The values the effect receives with the command: every parameter at the command's time.
  const double seconds =
      settings_.time_scale != 0 ? static_cast<double>(time) / static_cast<double>(settings_.time_scale) : 0.0;
  // Entry 0 is the input layer, so params_ must count at least one. The records get their final
  // size before param_list takes their addresses, as a later resize could leave those dangling.
  command.param_records.assign(static_cast<std::size_t>(params_.size()), PF_ParamDef{});
  PF_ParamDef& input = command.param_records[0];
  input.param_type = PF_Param_LAYER;
  if (layer != nullptr) input.u.ld = *layer->world();
  // Values are taken at time over time_scale: time 48 at scale 24 means 2.0 seconds, and a scale
  // of 0 means 0.0.
  for (int index = 1; index < params_.size(); ++index) {
    params_.FillDefinition(index, seconds, layer_width, layer_height, settings_.downsample_x, settings_.downsample_y,
                           &command.param_records[static_cast<std::size_t>(index)]);
  }
  command.param_list.clear();
  for (PF_ParamDef& record : command.param_records) command.param_list.push_back(&record);
}

PF_Err Host::RunCommand(HostCommand& command, PF_Cmd cmd, PF_LayerDef* output, void* extra) {
  // The effect never checks layer pixels in: whatever it left is released when the command ends.
  struct ReleaseAtEnd {
    Host& host;
    HostCommand& command;
    ~ReleaseAtEnd() { host.ReleaseLayerCheckouts(command); }
  } release{*this, command};
  // Declared after release and so destroyed before it: this scope ends first, then the checkouts
  // are dropped, also when the entry point throws.
  const CurrentCommandScope current(command);
  return entry_(cmd, &command.in_data, &command.out_data, command.param_list.data(), output, extra);
}

// Entries without pixels do not lower the counter. They are counted before the map is cleared, so
// a second call finds nothing and subtracts 0.
void Host::ReleaseLayerCheckouts(HostCommand& command) {
  std::int64_t with_pixels = 0;
  for (const auto& [id, checkout] : command.layer_checkouts) {
    if (checkout.pixels != nullptr) ++with_pixels;
  }
  command.layer_checkouts.clear();
  counters_.layer_checkouts_held -= with_pixels;
}

PF_Err Host::SendCommand(PF_Cmd cmd, A_long time, PF_LayerDef* output, void* extra, PF_OutData* out_data) {
  HostCommand command;
  PrepareCommand(command, time, 0, 0, nullptr);
  // PrepareCommand clears out_data, so the caller's record goes in after it. It is copied back
  // even when the effect returns an error.
  if (out_data != nullptr) command.out_data = *out_data;
  const PF_Err err = RunCommand(command, cmd, output, extra);
  if (out_data != nullptr) *out_data = command.out_data;
  return err;
}

PF_Err Host::About(std::string* text, const std::string& return_msg_on_arrival) {
  HostCommand command;
  PrepareCommand(command, 0, 0, 0, nullptr);
  // Placed after PrepareCommand, which would otherwise wipe the message.
  std::strncpy(command.out_data.return_msg, return_msg_on_arrival.c_str(), PF_MAX_EFFECT_MSG_LEN);
  const PF_Err err = RunCommand(command, PF_Cmd_ABOUT, nullptr, nullptr);
  if (text != nullptr) {
    // strnlen stops at the array's end, so a message left without a terminator is still read
    // within bounds.
    const char* message = command.out_data.return_msg;
    *text = std::string(message, strnlen(message, sizeof command.out_data.return_msg));
  }
  return err;
}

PF_Err Host::GlobalSetup() {
  HostCommand command;
  PrepareCommand(command, 0, 0, 0, nullptr);
  const PF_Err err = RunCommand(command, PF_Cmd_GLOBAL_SETUP, nullptr, nullptr);
  // Stored whatever err says, so a caller has to check the result before relying on these.
  my_version_ = command.out_data.my_version;
  out_flags_ = command.out_data.out_flags;
  out_flags2_ = command.out_data.out_flags2;
  return err;
}

PF_Err Host::ParamsSetup() {
  // Has to precede PrepareCommand, which takes num_params and the number of records from params_.
  params_.Clear();
  HostCommand command;
  PrepareCommand(command, 0, 0, 0, nullptr);
  const PF_Err err = RunCommand(command, PF_Cmd_PARAMS_SETUP, nullptr, nullptr);
  num_params_ = command.out_data.num_params;
  return err;
}

PF_Err Host::UpdateParamsUI(PF_Cmd cmd, A_long time) {
  if (cmd != PF_Cmd_USER_CHANGED_PARAM && cmd != PF_Cmd_UPDATE_PARAMS_UI) {
    throw std::invalid_argument("UpdateParamsUI: not a panel command");
  }
  HostCommand command;
  PrepareCommand(command, time, 0, 0, nullptr);
  return RunCommand(command, cmd, nullptr, nullptr);
}

}  // namespace lumivane::standalone
