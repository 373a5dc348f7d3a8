/*
 * Turns the text of a control setting into the value the host holds. ParseControlSetting() first
 * splits off the name, the optional key time and the value text; ParseControlValue() later picks a
 * parser by the control's registered type. Numbers bound for fixed point pass through
 * FixedFromNumber(), which refuses what the format cannot hold. The value parsers get the
 * control's panel name only to put it in their error messages.
 */
#include "cli/ControlValues.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "cli/ChannelConversion.h"
#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "standalone/params/FixedPoint.h"

namespace lumivane::cli {
namespace {

using standalone::HostParam;
using standalone::ParamValue;

// A number in 16.16 fixed point, rounded to nearest; beyond the host's range an error, not a
// saturated value.
PF_Fixed FixedFromNumber(double value, const std::string& control) {
  // In this format 1.5 is 98304, and the limits below are those of a signed 32-bit integer.
  const double scaled = value * 65536.0;
  // The test is negated so that NaN, which fails both comparisons, is refused too.
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) {
    throw CliError(control + ": " + FormatNumber(value) +
                   " is too large; the host holds values from -32768 to 32767.99");
  }
  return standalone::FixedFromDouble(value);
}

PF_Fixed ParseFixed(std::string_view text, const std::string& control) {
  return FixedFromNumber(ParseNumber(text, control), control);
}

// Splits at commas and insists on exactly `count` parts, so callers can index the result without
// checking; `form` is the wording that tells the user what to type.
std::vector<std::string_view> Parts(std::string_view text, std::size_t count, const std::string& control,
                                    const char* form) {
  std::vector<std::string_view> parts = Split(text, ',');
  if (parts.size() != count) throw CliError(control + ": malformed value " + Quoted(text) + " (use " + form + ")");
  return parts;
}

// One coordinate of a point: layer pixels, or "N%" of the layer side of `size` pixels.
PF_Fixed ParseCoordinate(std::string_view text, A_long size, const std::string& control) {
  const std::string_view trimmed = Trim(text);
  // The empty test comes first because back() needs at least one character; empty text goes on to
  // the number parser like a plain pixel value.
  if (trimmed.empty() || trimmed.back() != '%') return ParseFixed(trimmed, control);
  const double percent = ParseNumber(trimmed.substr(0, trimmed.size() - 1), control + " (a percentage)");
  if (size <= 0) throw CliError(control + ": a percentage needs the layer's size, which is not known here");
  // The pixel position must fit the host's range; the value is placed as the host places a
  // point's default given in percent.
  FixedFromNumber(percent * static_cast<double>(size) / 100.0, control);
  // The percentage itself must fit fixed point as well, so 40000% is refused even on a tiny layer.
  return standalone::PointFromPercent(FixedFromNumber(percent, control), size);
}

A_long ParsePopup(const HostParam& param, std::string_view text, const std::string& control) {
  const std::vector<std::string_view> choices = Split(param.label, '|');
  const std::string wanted = Lowercase(Trim(text));
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Popup values count from 1: with the label "none|add", typing "Add" gives 2.
    if (Lowercase(choices[i]) == wanted) return static_cast<A_long>(i + 1);
    list += (i > 0 ? ", " : "") + Lowercase(choices[i]);
  }
  throw CliError(control + ": unknown choice " + Quoted(text) + " (choices: " + list + ")");
}

A_long ParseCheckbox(std::string_view text, const std::string& control) {
  const std::string word = Lowercase(Trim(text));
  if (word == "on" || word == "true" || word == "1") return 1;
  if (word == "off" || word == "false" || word == "0") return 0;
  throw CliError(control + ": " + Quoted(text) + " is not on or off (use on|off, true|false or 1|0)");
}

// Returns -1 for a character that is no hex digit, which the caller must test before combining two
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ParamValue ParseColour(std::string_view text, standalone::PixelDepth depth, const std::string& control) {
  const std::string_view trimmed = Trim(text);
  ParamValue value;
  // The hex and integer forms keep this opaque alpha; the float form replaces the whole colour
  // further down.
  value.color.alpha = 255;
  const auto malformed = [&] {
    return CliError(control + ": malformed colour " + Quoted(text) + " (use " + kColourForms + ")");
  };

  if (!trimmed.empty() && trimmed.front() == '#') {
    // The '#' and exactly six digits; a short form such as "#FFF" is malformed.
    if (trimmed.size() != 7) throw malformed();
    A_u_char channel[3];
    for (std::size_t k = 0; k < 3; ++k) {
      // Channel k takes characters 1 + 2k and 2 + 2k: in "#FF8000" green reads '8' and '0' at
      // positions 3 and 4, giving 8 * 16 + 0 = 128.
      const int high = HexDigit(trimmed[1 + 2 * k]);
      const int low = HexDigit(trimmed[2 + 2 * k]);
      if (high < 0 || low < 0) throw malformed();
      channel[k] = static_cast<A_u_char>(high * 16 + low);
    }
    value.color.red = channel[0];
    value.color.green = channel[1];
    value.color.blue = channel[2];
    return value;
  }

  const std::vector<std::string_view> parts = Split(trimmed, ',');
  if (parts.size() != 3) throw malformed();
  // The spelling decides the scale, not the size of the numbers: "1,0,0" is red 1 of 255, while
  // "1.0,0,0" is full red.
  const bool floats = trimmed.find_first_of(".eE") != std::string_view::npos;
  if (!floats) {
    A_u_char channel[3];
    for (std::size_t k = 0; k < 3; ++k) {
      channel[k] = static_cast<A_u_char>(ParseInteger(parts[k], control + " (a colour channel)", 0, 255));
    }
    value.color.red = channel[0];
    value.color.green = channel[1];
    value.color.blue = channel[2];
    return value;
  }
  float channel[3];
  for (std::size_t k = 0; k < 3; ++k) {
    const double number = ParseNumber(parts[k], control + " (a colour channel)");
    // Beyond the float range a channel would silently become infinite.
    if (!(std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max()))) {
      throw CliError(control + ": the colour channel " + std::string(Trim(parts[k])) +
                     " is too large for a float colour");
    }
    // 8-bit and 16-bit renders hold colours within full scale; a float render takes any value.
    if (depth != standalone::PixelDepth::kFloat && !(number >= 0.0 && number <= 1.0)) {
      throw CliError(control + ": the float colour channel " + std::string(Trim(parts[k])) +
                     " is outside the range 0.0 to 1.0 (values beyond it need a float render, --depth 32)");
    }
    channel[k] = static_cast<float>(number);
  }
  value.has_float_color = true;
  // Alpha is the first member of both pixel structures, ahead of red, green and blue.
  value.float_color = PF_PixelFloat{1.0f, channel[0], channel[1], channel[2]};
  // The 8-bit colour the panel would show for it.
  const auto to8 = [](float v) { return static_cast<A_u_char>(IntegerFromFloat(v, 255)); };
  // Clamped and rounded, so 0.5 becomes 128 and 1.5 becomes 255, while float_color above keeps the
  // 1.5.
  value.color = PF_Pixel8{255, to8(channel[0]), to8(channel[1]), to8(channel[2])};
  return value;
}

}  // namespace

std::string HexColourText(const PF_Pixel8& colour) {
  // Room for '#', six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

ControlSetting ParseControlSetting(std::string_view text) {
  // The first '=' splits the text, so any later one belongs to the value.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    throw CliError("malformed setting " + Quoted(text) + " (use NAME=VALUE, NAME@SECONDS=VALUE or NAME@FRAMEf=VALUE)");
  }
  std::string_view name = Trim(text.substr(0, equals));
  ControlSetting setting;
  setting.value = std::string(Trim(text.substr(equals + 1)));
  // Searched in the name part only, so an '@' in the value is left alone.
  const std::size_t at = name.find('@');
  if (at != std::string_view::npos) {
    const std::string_view time = Trim(name.substr(at + 1));
    // The suffix tells frames from seconds: "1001f" sets `frame` to 1001, "1.5" sets `seconds`. At
    // most one of the two is set, and neither without an '@'.
    if (!time.empty() && (time.back() == 'f' || time.back() == 'F')) {
      setting.frame = ParseInteger(time.substr(0, time.size() - 1), "the keyframe's frame number in " + Quoted(text),
                                   std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    } else {
      setting.seconds = ParseNumber(
          time, "the keyframe time in " + Quoted(text) + " (seconds such as 1.5, or a frame number such as 1001f)");
    }
    // The name is cut at the '@' before the empty check, so "@1.5=3" is refused for lacking a
    // name.
    name = Trim(name.substr(0, at));
  }
  if (name.empty()) throw CliError("malformed setting " + Quoted(text) + ": no control name before '='");
  if (setting.value.empty()) throw CliError("malformed setting " + Quoted(text) + ": no value after '='");
  setting.name = std::string(name);
  return setting;
}

// Checkboxes carry an empty name; their label is the text beside the box. The same name the
// parameter store matches.
std::string PanelName(const HostParam& param) { return param.DisplayName(); }

std::string CommandLineName(const HostParam& param) {
  std::string name = Lowercase(PanelName(param));
  for (char& c : name) {
    // Underscores become dashes as well as spaces, so names that differ only in these read the
    // same.
    if (c == ' ' || c == '_') c = '-';
  }
  return name;
}

ParamValue ParseControlValue(const HostParam& param, std::string_view text, standalone::PixelDepth render_depth,
                             LayerSize layer) {
  const std::string control = PanelName(param);
  const PF_ParamDef& def = param.definition;
  // Which member gets filled depends on the control's type, so a reader of the value has to know
  // that type. `render_depth` matters for colours alone and `layer` for points alone.
  ParamValue value;
  switch (def.param_type) {
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
      value.fixed = ParseFixed(text, control);
      return value;
    case PF_Param_POINT: {
      const std::vector<std::string_view> parts =
          Parts(Trim(text), 2, control, "X,Y in layer pixels, or X%,Y% of the layer");
      // A percentage is taken of the width for X and of the height for Y; the default LayerSize of
      // 0 by 0 lets pixel values through but makes a percentage an error.
      value.x = ParseCoordinate(parts[0], layer.width, control);
      value.y = ParseCoordinate(parts[1], layer.height, control);
      return value;
    }
    case PF_Param_POPUP:
      value.integer = ParsePopup(param, text, control);
      return value;
    case PF_Param_CHECKBOX:
      value.integer = ParseCheckbox(text, control);
      return value;
    case PF_Param_COLOR:
      return ParseColour(text, render_depth, control);
    default:
      throw CliError(control + " cannot be set from the command line");
  }
}

}  // namespace lumivane::cli
