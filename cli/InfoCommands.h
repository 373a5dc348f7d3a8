// `lumivane params` and `lumivane about`: what the effect tells a host about itself.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/interface/HostInterface.h"

namespace lumivane::cli {

// One control as the effect registers it, for `lumivane params` and the Python module's params().
struct ControlInfo {
  int index = 0;                                 // in the effect's parameter list (0 is the layer)
  std::string panel_name;                        // "Warp Softness"
  std::string command_line_name;                 // "warp-softness"
  std::string type;                              // slider, angle, point, popup, checkbox, color
  std::optional<double> valid_min, valid_max;    // sliders, and angles with a range
  std::optional<double> slider_min, slider_max;  // sliders
  std::string range;                             // the range as `lumivane params` shows it
  std::string default_text;                      // the default as `lumivane params` shows it
  std::optional<double> default_number;          // sliders and angles
  std::vector<std::string> choices;              // popups, lower case
  std::string description;                       // what it does and in what unit
  bool can_vary_in_time = true;
};

// Every control, in the effect's order.
std::vector<ControlInfo> DescribeControls(PF_EffectEntryFunc entry);

// The about text, its carriage returns as line breaks, ending in one.
std::string AboutText(PF_EffectEntryFunc entry);

// The controls as the effect registers them: index, names, type, range, default, choices.
void PrintParams(PF_EffectEntryFunc entry, std::ostream& out);

// The about text, its carriage returns shown as line breaks.
void PrintAbout(PF_EffectEntryFunc entry, std::ostream& out);

}  // namespace lumivane::cli
