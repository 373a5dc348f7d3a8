/*
 * Asks an effect about itself and turns the answers into records or text. DescribeControls and
 * AboutText each build a Host of their own around the entry point and share no state here.
 * DescribeControls has to run global setup and then parameter setup before it reads the host's
 * parameter list; Describe turns an entry of that list into a ControlInfo, and PrintParams lays
 * the records out as a table. PrintAbout writes AboutText's result unchanged.
 */
#include "cli/InfoCommands.h"

#include <string>

#include "cli/CliError.h"
#include "cli/ControlDescriptions.h"
#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/TextParsing.h"
#include "standalone/Host.h"
#include "standalone/params/FixedPoint.h"

namespace lumivane::cli {
namespace {

// Joins a popup's choices for display: "Soft|Hard" becomes "soft | hard".
std::string Choices(const std::string& label) {
  std::string list;
  for (std::string_view choice : Split(label, '|')) list += (list.empty() ? "" : " | ") + Lowercase(choice);
  return list;
}

// Only the union member that matches param_type may be read, so each case fills in what its type
// has and returns. Numbers a type lacks stay empty optionals, which keeps "none" apart from 0.
ControlInfo Describe(const standalone::HostParam& param, int index) {
  const PF_ParamDef& def = param.definition;
  ControlInfo info;
  info.index = index;
  info.panel_name = PanelName(param);
  info.command_line_name = CommandLineName(param);
  info.description = std::string(ControlDescription(param));
  info.can_vary_in_time = (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0;
  switch (def.param_type) {
    case PF_Param_FIX_SLIDER:
      info.type = "slider";
      info.valid_min = standalone::FixedToDouble(def.u.fd.valid_min);
      info.valid_max = standalone::FixedToDouble(def.u.fd.valid_max);
      info.slider_min = standalone::FixedToDouble(def.u.fd.slider_min);
      info.slider_max = standalone::FixedToDouble(def.u.fd.slider_max);
      info.range = standalone::FixedText(def.u.fd.valid_min) + " to " + standalone::FixedText(def.u.fd.valid_max) +
                   " (slider " + standalone::FixedText(def.u.fd.slider_min) + " to " +
                   standalone::FixedText(def.u.fd.slider_max) + ")";
      info.default_number = standalone::FixedToDouble(def.u.fd.dephault);
      info.default_text = standalone::FixedText(def.u.fd.dephault);
      return info;
    case PF_Param_ANGLE:
      info.type = "angle";
      // An angle registered without a range, such as 0 and 0, fails this test: its limits stay
      // empty and only the unit is shown.
      if (def.u.ad.valid_min < def.u.ad.valid_max) {
        info.valid_min = standalone::FixedToDouble(def.u.ad.valid_min);
        info.valid_max = standalone::FixedToDouble(def.u.ad.valid_max);
        info.range =
            standalone::FixedText(def.u.ad.valid_min) + " to " + standalone::FixedText(def.u.ad.valid_max) + " degrees";
      } else {
        info.range = "degrees";
      }
      info.default_number = standalone::FixedToDouble(def.u.ad.dephault);
      info.default_text = standalone::FixedText(def.u.ad.dephault);
      return info;
    case PF_Param_POINT:
      info.type = "point";
      info.range = "X,Y pixels | X%,Y% of the layer";
      // A point's default is a pair of percentages of the layer, so it is given as text and
      // default_number stays empty.
      info.default_text =
          standalone::FixedText(def.u.td.x_dephault) + "%," + standalone::FixedText(def.u.td.y_dephault) + "%";
      return info;
    case PF_Param_POPUP: {
      info.type = "popup";
      for (std::string_view choice : Split(param.label, '|')) info.choices.push_back(Lowercase(choice));
      info.range = Choices(param.label);
      const int chosen = def.u.pd.dephault;
      // Popup values count from 1, so a default of 2 reads choices[1]. A default of 0 or past the
      // last choice is shown as its number and not used as an index.
      info.default_text = chosen >= 1 && chosen <= static_cast<int>(info.choices.size())
                              ? info.choices[static_cast<std::size_t>(chosen - 1)]
                              : std::to_string(chosen);
      return info;
    }
    case PF_Param_CHECKBOX:
      info.type = "checkbox";
      info.range = "on | off";
      info.default_text = def.u.bd.dephault ? "on" : "off";
      return info;
    case PF_Param_COLOR:
      info.type = "color";
      info.range = "#RRGGBB | R,G,B 0-255 | r,g,b 0.0-1.0";
      info.default_text = HexColourText(def.u.cd.dephault);
      return info;
    default:
      // A type without a case above is still listed, by its number, with range and default left
      // blank.
      info.type = "type " + std::to_string(def.param_type);
      return info;
  }
}

// Text longer than the column is not cut: it pushes the rest of its row to the right, still two
// blanks apart.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

}  // namespace

std::vector<ControlInfo> DescribeControls(PF_EffectEntryFunc entry) {
  standalone::Host host(entry);
  CheckEffect(host.GlobalSetup(), "in global setup");
  CheckEffect(host.ParamsSetup(), "registering its controls");
  const standalone::ParamStore& params = host.params();
  std::vector<ControlInfo> controls;
  // Entry 0 is the layer, so the loop starts at 1 and each record keeps the effect's own index.
  for (int i = 1; i < params.size(); ++i) controls.push_back(Describe(params.at(i), i));
  return controls;
}

std::string AboutText(PF_EffectEntryFunc entry) {
  standalone::Host host(entry);
  std::string text;
  CheckEffect(host.About(&text), "to describe itself");
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

void PrintParams(PF_EffectEntryFunc entry, std::ostream& out) {
  out << Padded("index", 5) << Padded("control", 18) << Padded("--set name", 18) << Padded("type", 8)
      << Padded("range", 36) << Padded("default", 22) << "what it does\n";
  for (const ControlInfo& c : DescribeControls(entry)) {
    // These widths repeat those of the heading row and have to change together with them.
    out << Padded(std::to_string(c.index), 5) << Padded(c.panel_name, 18) << Padded(c.command_line_name, 18)
        << Padded(c.type, 8) << Padded(c.range, 36) << Padded(c.default_text, 22) << c.description;
    if (!c.can_vary_in_time) out << " (cannot vary in time)";
    out << '\n';
  }
}

void PrintAbout(PF_EffectEntryFunc entry, std::ostream& out) { out << AboutText(entry); }

}  // namespace lumivane::cli
