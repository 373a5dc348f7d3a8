/*
 * Keeps one long-lived effect host and turns its controls and panel flags into JSON for the page.
 * The constructor registers the controls and saves their defaults before the effect first updates
 * its panel. ControlChanged builds a complete set of values from those defaults and the options'
 * settings, then, under the mutex, copies it into the host and sends the command only if a
 * supervised control calls for it. ValuesAt needs no session: it applies the settings to its own
 * copy of the defaults.
 */
#include "cli/preview/PanelSession.h"

#include <nlohmann/json.hpp>

#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/RenderSetup.h"
#include "cli/TextParsing.h"
#include "standalone/params/FixedPoint.h"

namespace lumivane::cli::preview {
namespace {

using nlohmann::json;
using standalone::HostParam;

json Choices(const HostParam& param) {
  json choices = json::array();
  for (std::string_view choice : Split(param.label, '|')) choices.push_back(std::string(choice));
  return choices;
}

// Gives only the keys that depend on the type; Describe adds the common ones. A type without a
// case of its own is still described, as "other".
json TypeDescription(const HostParam& param) {
  const PF_ParamDef& def = param.definition;
  switch (def.param_type) {
    case PF_Param_FIX_SLIDER:
      return {{"type", "slider"},
              {"valid_min", standalone::FixedToDouble(def.u.fd.valid_min)},
              {"valid_max", standalone::FixedToDouble(def.u.fd.valid_max)},
              {"slider_min", standalone::FixedToDouble(def.u.fd.slider_min)},
              {"slider_max", standalone::FixedToDouble(def.u.fd.slider_max)},
              {"precision", def.u.fd.precision}};
    case PF_Param_ANGLE: {
      json angle = {{"type", "angle"}};
      // The limits are sent only when they form a range: with both at 0, the angle carries neither
      // key.
      if (def.u.ad.valid_min < def.u.ad.valid_max) {
        angle["valid_min"] = standalone::FixedToDouble(def.u.ad.valid_min);
        angle["valid_max"] = standalone::FixedToDouble(def.u.ad.valid_max);
      }
      return angle;
    }
    case PF_Param_POINT:
      return {{"type", "point"}};
    case PF_Param_POPUP:
      return {{"type", "popup"}, {"choices", Choices(param)}};
    case PF_Param_CHECKBOX:
      return {{"type", "checkbox"}, {"label", param.label}};
    case PF_Param_COLOR:
      return {{"type", "color"}};
    default:
      return {{"type", "other"}};
  }
}

json PanelFlags(const HostParam& param) {
  return {{"disabled", (param.ui_flags & PF_PUI_DISABLED) != 0},
          {"collapsed", (param.flags & PF_ParamFlag_COLLAPSE_TWIRLY) != 0}};
}

}  // namespace

// ControlToAnnounce also compares values through this text, so a change of format here can alter
// when the effect is told of a change.
std::string ValueText(const HostParam& param, const standalone::ParamValue& value) {
  switch (param.definition.param_type) {
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
      return FormatNumber(standalone::FixedToDouble(value.fixed));
    case PF_Param_POINT:
      return FormatNumber(standalone::FixedToDouble(value.x)) + "," + FormatNumber(standalone::FixedToDouble(value.y));
    case PF_Param_POPUP: {
      // Popup values count from 1: with the choices "Off|Low|High", 2 gives "low", while 0 or 4
      // has no choice and is written as the number itself.
      const auto choices = Split(param.label, '|');
      return value.integer >= 1 && value.integer <= static_cast<A_long>(choices.size())
                 ? Lowercase(choices[static_cast<std::size_t>(value.integer - 1)])
                 : std::to_string(value.integer);
    }
    case PF_Param_CHECKBOX:
      return value.integer != 0 ? "on" : "off";
    case PF_Param_COLOR:
      if (value.has_float_color) {
        // Keeps a whole channel recognisable as a float: "1" becomes "1.0", while "0.5" or a text
        // with an exponent stays as it is.
        const auto channel = [](float c) {
          std::string text = FormatNumber(c);
          return text.find_first_of(".eE") == std::string::npos ? text + ".0" : text;
        };
        return channel(value.float_color.red) + "," + channel(value.float_color.green) + "," +
               channel(value.float_color.blue);
      }
      return HexColourText(value.color);
    default:
      return "";
  }
}

PanelSession::PanelSession(PF_EffectEntryFunc entry, A_long layer_width, A_long layer_height)
    : host_(entry), layer_width_(layer_width), layer_height_(layer_height) {
  CheckEffect(host_.GlobalSetup(), "in global setup");
  CheckEffect(host_.ParamsSetup(), "registering its controls");
  host_.params().ResolvePointDefaults(layer_width, layer_height);
  // Copied once the point defaults are resolved for the layer, but before the effect's panel
  // update can touch the host's values. Nothing writes defaults_ after this, which is why
  // defaults() and the start of ControlChanged read it without the lock.
  defaults_ = host_.params();
  CheckEffect(host_.UpdateParamsUI(PF_Cmd_UPDATE_PARAMS_UI, 0), "updating its panel");
}

json PanelSession::Describe() const {
  const std::lock_guard lock(mutex_);
  json controls = json::array();
  const standalone::ParamStore& params = host_.params();
  // Starts at 1 because parameter 0 is the effect's input layer, not a control.
  for (int index = 1; index < params.size(); ++index) {
    const HostParam& param = params.at(index);
    json control = TypeDescription(param);
    control["index"] = index;
    control["name"] = PanelName(param);
    control["option"] = CommandLineName(param);
    // Taken from defaults_, since ControlChanged overwrites the values held by the host.
    control["default"] = ValueText(param, defaults_.at(index).value);
    control["supervise"] = (param.definition.flags & PF_ParamFlag_SUPERVISE) != 0;
    control["can_vary"] = (param.definition.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0;
    control["panel"] = PanelFlags(param);
    controls.push_back(std::move(control));
  }
  return controls;
}

json PanelSession::PanelState() const {
  const std::lock_guard lock(mutex_);
  return PanelStateLocked();
}

// The caller must hold mutex_. It is not recursive, so locking it again here would break
// PanelState and ControlChanged, which call this with the lock held.
json PanelSession::PanelStateLocked() const {
  json state = json::object();
  const standalone::ParamStore& params = host_.params();
  for (int index = 1; index < params.size(); ++index) state[std::to_string(index)] = PanelFlags(params.at(index));
  return state;
}

std::optional<json> PanelSession::ControlChanged(std::uint64_t page, std::uint64_t sequence, int changed_index,
                                                 const RenderOptions& options, standalone::PixelDepth depth) {
  // The values the command carries: every control at the current time.
  std::vector<ControlSetting> settings;
  // Up to the lock, the work uses only locals, defaults_ and the layer size. An exception here
  // therefore leaves the host as it was and the sequence number untaken.
  for (const std::string& text : options.settings) settings.push_back(ParseControlSetting(text));
  standalone::ParamStore values = defaults_;
  const standalone::HostSettings host_settings = HostSettingsFor(options);
  ApplyControlSettings(values, settings, depth, LayerSize{layer_width_, layer_height_}, host_settings);
  const A_long ticks = options.time ? TicksAt(*options.time, host_settings) : 0;
  // Converted back from ticks, so the values are sampled at the instant the command is sent for:
  // 36 ticks at a time_scale of 24 are 1.5 seconds.
  const double seconds = static_cast<double>(ticks) / static_cast<double>(host_settings.time_scale);

  const std::lock_guard lock(mutex_);
  // Checked under the same lock as the update below, so a newer change cannot slip in between the
  // two. The number counts as taken even when there turns out to be nothing to announce.
  if (!order_.Take(page, sequence)) return std::nullopt;
  // Returning here leaves the host's values alone, so they remain those of the last command, which
  // the next call compares against.
  if (ControlToAnnounce(changed_index, values, seconds) == 0) return PanelStateLocked();
  // Copies every control, supervised or not, because the effect may look at any of them while
  // updating its panel. A keyframed control is reduced to its value at this time.
  for (int index = 1; index < values.size(); ++index) host_.params().at(index).value = values.ValueAt(index, seconds);
  host_.settings().time_scale = host_settings.time_scale;
  host_.settings().time_step = host_settings.time_step;
  CheckEffect(host_.UpdateParamsUI(PF_Cmd_USER_CHANGED_PARAM, ticks), "updating its panel");
  return PanelStateLocked();
}

int PanelSession::ControlToAnnounce(int changed_index, const standalone::ParamStore& values, double seconds) const {
  const auto supervised = [&](int index) {
    return (defaults_.at(index).definition.flags & PF_ParamFlag_SUPERVISE) != 0;
  };
  // The range is tested before supervised() looks the index up; 0 or an index outside the table
  // falls through to the comparison.
  if (changed_index >= 1 && changed_index < defaults_.size() && supervised(changed_index)) return changed_index;
  // Finds a supervised control whose change has not reached the effect yet. The lowest index wins,
  // and values with the same text count as equal. Reads host_, so the caller must hold mutex_.
  for (int index = 1; index < values.size(); ++index) {
    const HostParam& param = host_.params().at(index);
    if (supervised(index) && ValueText(param, values.ValueAt(index, seconds)) != ValueText(param, param.value)) {
      return index;
    }
  }
  return 0;
}

json ValuesAt(const RenderOptions& options, const standalone::ParamStore& defaults, standalone::PixelDepth depth,
              LayerSize layer) {
  std::vector<ControlSetting> settings;
  for (const std::string& text : options.settings) settings.push_back(ParseControlSetting(text));
  standalone::ParamStore values = defaults;
  // Settings are laid over the defaults, so a control without a setting still gets an entry, with
  // its default.
  ApplyControlSettings(values, settings, depth, layer, HostSettingsFor(options));
  const double seconds = options.time.value_or(0.0);
  json texts = json::object();
  for (int index = 1; index < values.size(); ++index) {
    texts[std::to_string(index)] = ValueText(values.at(index), values.ValueAt(index, seconds));
  }
  return texts;
}

}  // namespace lumivane::cli::preview
