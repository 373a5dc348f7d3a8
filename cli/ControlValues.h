// "--set NAME=VALUE" and "--set NAME@T=VALUE": a control's value in panel units, turned into the
// host's representation. Whether the registration allows it is the host's rule
// (ParamStore::CheckValue), checked where the value is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "standalone/params/ParamStore.h"
#include "standalone/params/ParamValue.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

struct ControlSetting {
  std::string name;                   // as typed
  std::optional<double> seconds;      // set: a keyframe at this time ("NAME@1.5=VALUE")
  std::optional<std::int64_t> frame;  // set: a keyframe at this frame number ("NAME@1001f=VALUE")
  std::string value;                  // as typed
};

// Splits "NAME=VALUE", "NAME@SECONDS=VALUE" or "NAME@FRAMEf=VALUE". Throws CliError for a
// malformed setting.
ControlSetting ParseControlSetting(std::string_view text);

// The forms a colour is typed in, for help texts and messages.
inline constexpr const char* kColourForms =
    "#RRGGBB, R,G,B integers 0-255, or r,g,b floats 0.0-1.0 written with a decimal point (1.0,0.5,0.0)";

// An 8-bit colour in the first of those forms, "#RRGGBB" with upper-case digits; it reads back
// as the same colour.
std::string HexColourText(const PF_Pixel8& colour);

// The layer a value is given for: "Center" may be given in percent of its size.
struct LayerSize {
  A_long width = 0;
  A_long height = 0;
};

// The control's name in the panel ("Warp Softness", "Color from Source").
std::string PanelName(const standalone::HostParam& param);
// The same as typed on the command line ("warp-softness", "color-from-source").
std::string CommandLineName(const standalone::HostParam& param);

// The value for the control, by its registered type:
//   slider            a number in panel units
//   angle             degrees
//   point             "X,Y" in the layer's full-resolution pixels, or "X%,Y%" of the layer's
//                     width and height (each coordinate either way)
//   popup             one of the choices, by name (case-insensitive)
//   checkbox          on|off|true|false|1|0
//   color             kColourForms; a decimal point (or exponent) in any channel makes all three
//                     floats. Float colours hold at every depth (the 8-bit panel colour is each
//                     channel rounded to 0-255); channels outside 0.0-1.0 need a float render.
// Throws CliError naming the control and the problem.
standalone::ParamValue ParseControlValue(const standalone::HostParam& param, std::string_view text,
                                         standalone::PixelDepth render_depth, LayerSize layer = {});

}  // namespace lumivane::cli
