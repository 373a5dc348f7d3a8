/*
 * Turns the JSON state a page sends into the RenderOptions a render takes, refusing bad input with
 * an error that names the field at fault. The work has two stages: ParsePreviewState checks the
 * shape of the JSON and keeps most values as text, then RenderOptionsFor reads those texts against
 * the layer and the effect's parameters. In the second stage order matters, because frame times
 * follow from the timing options and control values are parsed for the resolved depth. Control
 * values leave as setting texts, which are tried on a copy of the defaults first.
 */
#include "cli/preview/PreviewState.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "cli/ControlValues.h"
#include "cli/FramePattern.h"
#include "cli/HostOptions.h"
#include "cli/RenderSetup.h"
#include "cli/TextParsing.h"

namespace lumivane::cli::preview {
namespace {

using nlohmann::json;
using standalone::HostParam;
using standalone::ParamValue;

// A missing key and an explicit null both give the fallback. A JSON number is refused, so 25 must
// arrive as "25".
std::string TextField(const json& object, const char* key, const std::string& fallback) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  if (!found->is_string()) throw FieldError(key, std::string(key) + " must be given as text");
  return found->get<std::string>();
}

// The caller names the field, since the same check serves the state's own frame and the frame of a
// keyframe. A number written as 3.0 is refused, being a float in JSON.
std::int64_t FrameField(const json& value, const std::string& field) {
  if (!value.is_number_integer()) throw FieldError(field, "the frame must be a whole number");
  const std::int64_t frame = value.get<std::int64_t>();
  if (frame < 0 || frame > kMaxFrameNumber) {
    throw FieldError(
        field, "frame " + std::to_string(frame) + " is outside the range 0 to " + std::to_string(kMaxFrameNumber));
  }
  return frame;
}

// The result holds either a value or at least one key, which RenderOptionsFor relies on. If both
// members are present, the value wins and the keys are not looked at. The texts stay unparsed
// because the parameter's type is not known here.
PreviewControl ParseControl(const json& object, const std::string& field) {
  if (!object.is_object()) throw FieldError(field, "a control is {\"value\": TEXT} or {\"keys\": [...]}");
  PreviewControl control;
  if (const auto value = object.find("value"); value != object.end()) {
    if (!value->is_string()) throw FieldError(field, "the value must be given as text");
    control.value = value->get<std::string>();
  } else if (const auto keys = object.find("keys"); keys != object.end() && keys->is_array() && !keys->empty()) {
    for (const json& key : *keys) {
      if (!key.is_object() || !key.contains("frame") || !key.contains("value") || !key["value"].is_string()) {
        throw FieldError(field, "a keyframe is {\"frame\": N, \"value\": TEXT}");
      }
      // Keys keep the order they were sent in; two keys on one frame pass here and are left to the
      // trial in RenderOptionsFor.
      control.keys.push_back(PreviewKey{FrameField(key["frame"], field), key["value"].get<std::string>()});
    }
  } else {
    throw FieldError(field, "a control is {\"value\": TEXT} or {\"keys\": [...]} with at least one key");
  }
  return control;
}

// Whether a parsed value is the control's default, compared in the members its type uses.
bool IsDefault(const HostParam& param, const ParamValue& value) {
  const ParamValue& fallback = param.value;
  switch (param.definition.param_type) {
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
      return value.fixed == fallback.fixed;
    case PF_Param_POINT:
      return value.x == fallback.x && value.y == fallback.y;
    case PF_Param_POPUP:
    case PF_Param_CHECKBOX:
      return value.integer == fallback.integer;
    case PF_Param_COLOR:
      // A colour with float components on either side never counts as the default, so it is
      // written out as a setting.
      return !value.has_float_color && !fallback.has_float_color && value.color.red == fallback.color.red &&
             value.color.green == fallback.color.green && value.color.blue == fallback.color.blue &&
             value.color.alpha == fallback.color.alpha;
    // For any other type equality is not decided, and the value is passed on explicitly.
    default:
      return false;
  }
}

}  // namespace

// An empty object is valid and gives the state's defaults, which is how the session request gets
// its first summary. For the text fields and the depth null means absent, but null controls or a
// null frame are refused.
PreviewState ParsePreviewState(const json& json) {
  if (!json.is_object()) throw FieldError("state", "the state must be a JSON object");
  PreviewState state;
  if (const auto controls = json.find("controls"); controls != json.end()) {
    if (!controls->is_object()) throw FieldError("state", "controls must be an object by parameter index");
    for (const auto& [key, value] : controls->items()) {
      const std::string field = "control:" + key;
      int index = 0;
      // The whole key has to be consumed: "12" gives 12, while "12a" stops before the a, and "" or
      // "+3" gives an error. The limit of 1000 is only a coarse one; RenderOptionsFor compares the
      // index with the real parameter count.
      const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
      if (error != std::errc() || end != key.data() + key.size() || index < 1 || index > 1000) {
        throw FieldError("state", "unknown control index " + Quoted(key));
      }
      state.controls[index] = ParseControl(value, field);
    }
  }
  if (const auto frame = json.find("frame"); frame != json.end()) state.frame = FrameField(*frame, "frame");
  state.fps = TextField(json, "fps", state.fps);
  state.shutter_angle = TextField(json, "shutter_angle", state.shutter_angle);
  state.shutter_phase = TextField(json, "shutter_phase", state.shutter_phase);
  if (const auto depth = json.find("depth"); depth != json.end() && !depth->is_null()) {
    if (!depth->is_number_integer() || (*depth != 8 && *depth != 16 && *depth != 32)) {
      throw FieldError("depth", "the depth is 8, 16 or 32");
    }
    state.depth = depth->get<int>();
  }
  const std::string quality = TextField(json, "quality", "best");
  if (quality != "best" && quality != "draft") throw FieldError("quality", "the quality is best or draft");
  state.draft_quality = quality == "draft";
  return state;
}

// The options' timing fields must be set before this call, since the step and scale come from
// them. With a step of 1 and a scale of 25, frame 50 is at 50 * 1 / 25 = 2 seconds.
double SecondsOfFrame(std::int64_t frame, const RenderOptions& options) {
  const standalone::HostSettings settings = HostSettingsFor(options);
  return static_cast<double>(frame) * static_cast<double>(settings.time_step) /
         static_cast<double>(settings.time_scale);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so a
// key's time survives the trip through text: 2.0 becomes "2". It adds no terminating zero, hence
// the end pointer.
std::string ExactNumberText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

RenderOptions RenderOptionsFor(const PreviewState& state, const std::string& input,
                               const standalone::ParamStore& defaults, standalone::PixelDepth natural_depth,
                               LayerSize layer, bool sequence_input) {
  RenderOptions options;
  options.input = input;
  options.depth = state.depth;
  options.quality = state.draft_quality ? PF_Quality_LO : PF_Quality_HI;
  // Runs one check and ties its failure to a field of the page. A FieldError passes unchanged,
  // keeping the field it already names; another CliError is rethrown with its message under this
  // field.
  const auto checked = [](const std::string& field, auto check) {
    try {
      return check();
    } catch (const FieldError&) {
      throw;
    } catch (const CliError& error) {
      throw FieldError(field, error.what());
    }
  };
  options.fps = checked("fps", [&] { return CheckFrameRate(ParseNumber(state.fps, "--fps")); });
  options.shutter_angle = checked("shutter_angle", [&] {
    const double degrees = ParseNumber(state.shutter_angle, "--shutter-angle");
    // Called for its range check alone: the result is dropped and the options keep the degrees.
    FrameFractionFromDegrees(degrees, 0, 720, "--shutter-angle");
    return degrees;
  });
  options.shutter_phase = checked("shutter_phase", [&] {
    const double degrees = ParseNumber(state.shutter_phase, "--shutter-phase");
    FrameFractionFromDegrees(degrees, -360, 360, "--shutter-phase");
    return degrees;
  });
  // Resolved before the output name and the controls, which both depend on it.
  const standalone::PixelDepth depth = RenderDepthFor(options, natural_depth);
  // Frame 0 of an input that is not a sequence leaves the time unset; a sequence gets an explicit
  // time even at frame 0.
  if (state.frame != 0 || sequence_input) {
    options.time = SecondsOfFrame(state.frame, options);
    // The ticks are discarded; the call is made so that a time the host settings cannot take is
    // reported against the frame.
    checked("frame", [&] { return TicksAt(*options.time, HostSettingsFor(options)); });
  }
  options.output = depth == standalone::PixelDepth::kFloat ? "preview.exr" : "preview.png";

  for (const auto& [index, control] : state.controls) {
    const std::string field = "control:" + std::to_string(index);
    if (index >= defaults.size()) throw FieldError("state", "unknown control index " + std::to_string(index));
    const HostParam& param = defaults.at(index);
    const std::string name = CommandLineName(param);
    std::vector<std::string> texts;
    if (control.value) {
      const ParamValue value = checked(field, [&] { return ParseControlValue(param, *control.value, depth, layer); });
      // A value equal to the default adds no setting. The comparison uses the parsed value, but
      // the text passed on is the user's own, trimmed.
      if (!IsDefault(param, value)) texts.push_back(name + "=" + std::string(Trim(*control.value)));
    } else {
      // Keyframes are written even where they equal the default. With a step of 1 and a scale of
      // 25, a key at frame 50 becomes the control's name followed by "@2=" and its value.
      for (const PreviewKey& key : control.keys) {
        texts.push_back(name + "@" + ExactNumberText(SecondsOfFrame(key.frame, options)) + "=" +
                        std::string(Trim(key.value)));
      }
    }
    // The control alone through the same steps as a render: range checks, keyframes on a control
    // that cannot vary in time, two keys at one time.
    checked(field, [&] {
      std::vector<ControlSetting> settings;
      for (const std::string& text : texts) settings.push_back(ParseControlSetting(text));
      // A fresh copy for each control keeps the shared defaults untouched and lets an error be
      // pinned to this control.
      standalone::ParamStore scratch = defaults;
      ApplyControlSettings(scratch, settings, depth, layer, HostSettingsFor(options));
      return 0;
    });
    // Reached only once the trial has passed, so the options never collect a refused setting.
    options.settings.insert(options.settings.end(), texts.begin(), texts.end());
  }
  return options;
}

}  // namespace lumivane::cli::preview
