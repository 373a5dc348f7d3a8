// "--set NAME=VALUE" and "--set NAME@T=VALUE": a control's value in panel units, turned into the
// host's representation and checked against what the effect registered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "standalone/params/ParamStore.h"
#include "standalone/params/ParamValue.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

struct ControlSetting {
  std::string name;               // as typed
  std::optional<double> seconds;  // set: a keyframe at this time
  std::string value;              // as typed
};

// Splits "NAME=VALUE" or "NAME@T=VALUE". Throws CliError for a malformed setting.
ControlSetting ParseControlSetting(std::string_view text);

// The control's name in the panel ("Warp Softness", "Color from Source").
std::string PanelName(const standalone::HostParam& param);
// The same as typed on the command line ("warp-softness", "color-from-source").
std::string CommandLineName(const standalone::HostParam& param);

// The value for the control, by its registered type:
//   slider            a number in panel units, within the registered valid range
//   angle             degrees
//   point             "X,Y" in the layer's full-resolution pixels
//   popup             one of the choices, by name (case-insensitive)
//   checkbox          on|off|true|false|1|0
//   color             "#RRGGBB", "R,G,B" in 0-255, or "r,g,b" floats (float renders only)
// Throws CliError naming the control and the problem.
standalone::ParamValue ParseControlValue(const standalone::HostParam& param, std::string_view text,
                                         standalone::PixelDepth render_depth);

}  // namespace lumivane::cli
