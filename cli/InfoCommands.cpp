#include "cli/InfoCommands.h"

#include <cstdio>
#include <string>

#include "cli/CliError.h"
#include "cli/ControlDescriptions.h"
#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/TextParsing.h"
#include "standalone/Host.h"

namespace lumivane::cli {
namespace {

std::string Number(PF_Fixed fixed) { return FormatNumber(static_cast<double>(fixed) * 0x1p-16); }

std::string Choices(const std::string& label) {
  std::string list;
  for (std::string_view choice : Split(label, '|')) list += (list.empty() ? "" : " | ") + Lowercase(choice);
  return list;
}

std::string Hex(const PF_Pixel8& colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

struct Described {
  std::string type, range, fallback;
};

Described Describe(const standalone::HostParam& param) {
  const PF_ParamDef& def = param.definition;
  switch (def.param_type) {
    case PF_Param_FIX_SLIDER:
      return {"slider",
              Number(def.u.fd.valid_min) + " to " + Number(def.u.fd.valid_max) + " (slider " +
                  Number(def.u.fd.slider_min) + " to " + Number(def.u.fd.slider_max) + ")",
              Number(def.u.fd.dephault)};
    case PF_Param_ANGLE:
      return {"angle",
              def.u.ad.valid_min < def.u.ad.valid_max
                  ? Number(def.u.ad.valid_min) + " to " + Number(def.u.ad.valid_max) + " degrees"
                  : "degrees",
              Number(def.u.ad.dephault)};
    case PF_Param_POINT:
      return {"point", "X,Y pixels | X%,Y% of the layer",
              Number(def.u.td.x_dephault) + "%," + Number(def.u.td.y_dephault) + "%"};
    case PF_Param_POPUP: {
      const auto choices = Split(param.label, '|');
      const int chosen = def.u.pd.dephault;
      return {"popup", Choices(param.label),
              chosen >= 1 && chosen <= static_cast<int>(choices.size()) ? Lowercase(choices[chosen - 1])
                                                                        : std::to_string(chosen)};
    }
    case PF_Param_CHECKBOX: return {"checkbox", "on | off", def.u.bd.dephault ? "on" : "off"};
    case PF_Param_COLOR: return {"color", "#RRGGBB | R,G,B 0-255 | r,g,b 0.0-1.0", Hex(def.u.cd.dephault)};
    default: return {"type " + std::to_string(def.param_type), "", ""};
  }
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

}  // namespace

void PrintParams(PF_EffectEntryFunc entry, std::ostream& out) {
  standalone::Host host(entry);
  CheckEffect(host.GlobalSetup(), "in global setup");
  CheckEffect(host.ParamsSetup(), "registering its controls");
  const standalone::ParamStore& params = host.params();
  out << Padded("index", 5) << Padded("control", 18) << Padded("--set name", 18) << Padded("type", 8)
      << Padded("range", 36) << Padded("default", 22) << "what it does\n";
  for (int i = 1; i < params.size(); ++i) {
    const standalone::HostParam& param = params.at(i);
    const Described d = Describe(param);
    out << Padded(std::to_string(i), 5) << Padded(PanelName(param), 18) << Padded(CommandLineName(param), 18)
        << Padded(d.type, 8) << Padded(d.range, 36) << Padded(d.fallback, 22) << ControlDescription(param);
    if (param.definition.flags & PF_ParamFlag_CANNOT_TIME_VARY) out << " (cannot vary in time)";
    out << '\n';
  }
}

void PrintAbout(PF_EffectEntryFunc entry, std::ostream& out) {
  standalone::Host host(entry);
  std::string text;
  CheckEffect(host.About(&text), "to describe itself");
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  out << text;
  if (text.empty() || text.back() != '\n') out << '\n';
}

}  // namespace lumivane::cli
