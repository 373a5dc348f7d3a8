/*
 * Checks how command-line text becomes control values. A NAME=VALUE setting is first split into a
 * name, an optional keyframe time and raw value text; that text is then converted according to the
 * type of the control it is for. The tables pair input with the exact result or with a fragment of
 * the error message. Hand-built controls feed the parsing tests directly, while the test of the
 * host's refusals fills a parameter store and applies whole lists of settings to a copy of it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/RenderSetup.h"
#include "tests/support/CliErrorOf.h"

namespace lumivane::test {
using namespace cli;
namespace {

using standalone::HostParam;
using standalone::ParamValue;
using standalone::PixelDepth;

// Converts a whole number to 16.16 fixed point, where 65536 stands for 1. The argument must stay
// within -32768 to 32767, since 32768 * 65536 no longer fits a 32-bit int.
constexpr PF_Fixed Fix(int v) { return v * 65536; }

// strncpy gets one byte less than the array holds and pads short names with zeros, so the last
// byte keeps its value from HostParam's construction. Checkboxes carry their text in the label,
// and popups their choices, separated by bars.
HostParam Named(PF_ParamType type, const char* name, const char* label = "") {
  HostParam param;
  param.definition.param_type = type;
  std::strncpy(param.definition.name, name, sizeof param.definition.name - 1);
  param.label = label;
  return param;
}

HostParam Slider(const char* name, int valid_max) {
  HostParam param = Named(PF_Param_FIX_SLIDER, name);
  param.definition.u.fd.valid_min = 0;
  param.definition.u.fd.valid_max = Fix(valid_max);
  return param;
}

// The first '=' ends the name part, so a=b=c gives the name a and the value b=c. Spaces around
// each part are dropped, while the case of the name is kept.
TEST(ControlSetting, SplitsNameTimeAndValue) {
  struct Case {
    const char* text;
    const char* name;
    // Empty means a fixed value, which must stay distinct from a keyframe at 0 seconds, as the
    // Center row expects.
    std::optional<double> seconds;
    const char* value;
  } const cases[] = {
      {"radius=50", "radius", std::nullopt, "50"},
      {" warp-softness = 12.5 ", "warp-softness", std::nullopt, "12.5"},
      {"center@1.5=100,200", "center", 1.5, "100,200"},
      {"Center @ 0 = 3,4", "Center", 0.0, "3,4"},
      {"color=#FF0000", "color", std::nullopt, "#FF0000"},
      {"intensity@-0.5=10", "intensity", -0.5, "10"},
      {"a=b=c", "a", std::nullopt, "b=c"},
  };
  for (const Case& c : cases) {
    const ControlSetting setting = ParseControlSetting(c.text);
    EXPECT_EQ(setting.name, c.name) << c.text;
    EXPECT_EQ(setting.seconds, c.seconds) << c.text;
    EXPECT_EQ(setting.value, c.value) << c.text;
  }
}

// An f or F after the time marks a frame number, which may be negative. The text holds no frame
// rate, so the number is kept as it is and seconds stays empty.
TEST(ControlSetting, KeyframesAtFrameNumbers) {
  struct Case {
    const char* text;
    std::int64_t frame;
  } const cases[] = {
      {"center@1001f=960,540", 1001},
      {"radius @ 0F = 5", 0},
      {"intensity@-12f=10", -12},
  };
  for (const Case& c : cases) {
    const ControlSetting setting = ParseControlSetting(c.text);
    EXPECT_EQ(setting.frame, c.frame) << c.text;
    EXPECT_EQ(setting.seconds, std::nullopt) << c.text;
  }
  EXPECT_EQ(ParseControlSetting("center@1001=1,2").frame, std::nullopt) << "a plain number is seconds";
}

// With a trailing f the suffix is taken off before the number is read, so 1.5f is quoted as '1.5'
// and a lone f leaves nothing to parse. Other times are read as seconds, which is why soon is a
// malformed number and not a malformed whole number.
TEST(ControlSetting, MalformedSettingsAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  } const cases[] = {
      {"radius", "use NAME=VALUE"},
      {"=50", "no control name"},
      {"radius=", "no value"},
      {"radius@=5", "malformed number"},
      {"radius@soon=5", "malformed number 'soon'"},
      {"@1=5", "no control name"},
      {"radius@1.5f=5", "malformed whole number '1.5'"},
      {"radius@f=5", "malformed whole number"},
      {"radius@ten=5", "or a frame number such as 1001f"},
  };
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] { ParseControlSetting(c.text); });
    EXPECT_TRUE(Contains(message, c.message)) << c.text << ": " << message;
  }
}

// Values are scaled by 65536 and rounded to the nearest step: -90.5 gives -5931008. Angles are not
// wrapped to one turn, so 720 stays 720 degrees.
TEST(ControlValue, SlidersAndAnglesBecomeFixedPoint) {
  const HostParam radius = Slider("Radius", 10000);
  const HostParam direction = Named(PF_Param_ANGLE, "Direction");
  struct Case {
    const HostParam* param;
    const char* text;
    PF_Fixed fixed;
  } const cases[] = {
      {&radius, "50", Fix(50)},
      {&radius, "12.5", 819200},
      {&radius, "+3", Fix(3)},
      {&radius, "1e2", Fix(100)},
      {&radius, "0", 0},
      {&radius, "10000", Fix(10000)},
      {&radius, "0.00001", 1},   // 0.65536 rounds to 1
      {&radius, "0.000007", 0},  // 0.458752 rounds to 0
      {&direction, "45", Fix(45)},
      {&direction, "-90.5", -5931008},
      {&direction, "720", Fix(720)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseControlValue(*c.param, c.text, PixelDepth::k8).fixed, c.fixed) << c.text;
  }
}

// Coordinates may be fractional or outside the layer. Half a pixel is 32768, so 960.5 is 960 *
// 65536 + 32768. Pixel values need no layer size, and none is passed.
TEST(ControlValue, PointsAreLayerPixels) {
  const HostParam center = Named(PF_Param_POINT, "Center");
  const ParamValue value = ParseControlValue(center, "960.5, -20", PixelDepth::k8);
  EXPECT_EQ(value.x, 960 * 65536 + 32768);
  EXPECT_EQ(value.y, -20 * 65536);
}

// x takes its percentage of the width and y of the height: 25% of a 40 by 30 layer is 10 and 7.5.
// Values below 0% and above 100% are allowed, so -10%,200% gives -4,60.
TEST(ControlValue, PointsInPercentOfTheLayer) {
  const HostParam center = Named(PF_Param_POINT, "Center");
  struct Case {
    const char* text;
    LayerSize layer;
    PF_Fixed x, y;
  } const cases[] = {
      {"50%,50%", {1920, 1080}, Fix(960), Fix(540)},
      {" 25% , 25% ", {40, 30}, Fix(10), 7 * 65536 + 32768},  // 7.5
      {"-10%,200%", {40, 30}, Fix(-4), Fix(60)},
      {"10,50%", {40, 30}, Fix(10), Fix(15)},  // each coordinate either way
      {"33.3%,0%", {3, 1}, 65470, 0},          // 0.999 px: 65470.464 rounds to 65470
  };
  for (const Case& c : cases) {
    const ParamValue value = ParseControlValue(center, c.text, PixelDepth::k8, c.layer);
    EXPECT_EQ(value.x, c.x) << c.text;
    EXPECT_EQ(value.y, c.y) << c.text;
  }
}

// Popup choices are the parts of the label between the bars, counted from 1, so Lighten in
// None|Add|Lighten|Screen is 3. Checkbox words become 1 or 0. Case is ignored for both.
TEST(ControlValue, PopupsAndCheckboxesByWord) {
  const HostParam shape = Named(PF_Param_POPUP, "Shape", "Round|Square");
  const HostParam mode = Named(PF_Param_POPUP, "Transfer Mode", "None|Add|Lighten|Screen");
  const HostParam box = Named(PF_Param_CHECKBOX, "", "Allow Brightening");
  struct Case {
    const HostParam* param;
    const char* text;
    A_long integer;
  } const cases[] = {
      {&shape, "round", 1}, {&shape, "SQUARE", 2}, {&mode, "none", 1}, {&mode, "Lighten", 3},
      {&mode, "screen", 4}, {&box, "on", 1},       {&box, "OFF", 0},   {&box, "true", 1},
      {&box, "false", 0},   {&box, "1", 1},        {&box, "0", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseControlValue(*c.param, c.text, PixelDepth::k8).integer, c.integer) << c.text;
  }
}

TEST(ControlValue, ColoursInEachForm) {
  const HostParam colour = Named(PF_Param_COLOR, "Color");
  struct Case {
    const char* text;
    PixelDepth depth;
    PF_Pixel8 eight;
    bool has_float;
    PF_PixelFloat floats;
  } const cases[] = {
      {"#FF8000", PixelDepth::k8, {255, 255, 128, 0}, false, {}},
      {"#0a0B0c", PixelDepth::k16, {255, 10, 11, 12}, false, {}},
      {"255, 128, 0", PixelDepth::k8, {255, 255, 128, 0}, false, {}},
      {"0,0,0", PixelDepth::kFloat, {255, 0, 0, 0}, false, {}},
      {"1.0,0.5,0", PixelDepth::kFloat, {255, 255, 128, 0}, true, {1.0f, 1.0f, 0.5f, 0.0f}},
      {"2.5,-0.25,1e-1", PixelDepth::kFloat, {255, 255, 0, 26}, true, {1.0f, 2.5f, -0.25f, 0.1f}},
      // Integers are 0-255 however small: 1,1,1 is near black.
      {"1,1,1", PixelDepth::kFloat, {255, 1, 1, 1}, false, {}},
      // Float colours hold at every depth; the 8-bit colour is each channel x 255 rounded
      // (0.25 -> 63.75 -> 64, 0.5 -> 127.5 -> 128).
      {"1.0,0.5,0.0", PixelDepth::k8, {255, 255, 128, 0}, true, {1.0f, 1.0f, 0.5f, 0.0f}},
      {"0.25,0.5,1.", PixelDepth::k16, {255, 64, 128, 255}, true, {1.0f, 0.25f, 0.5f, 1.0f}},
      {"1,0.5,0", PixelDepth::k8, {255, 255, 128, 0}, true, {1.0f, 1.0f, 0.5f, 0.0f}},  // one point: all floats
  };
  for (const Case& c : cases) {
    const ParamValue value = ParseControlValue(colour, c.text, c.depth);
    EXPECT_EQ(value.color.alpha, c.eight.alpha) << c.text;
    EXPECT_EQ(value.color.red, c.eight.red) << c.text;
    EXPECT_EQ(value.color.green, c.eight.green) << c.text;
    EXPECT_EQ(value.color.blue, c.eight.blue) << c.text;
    EXPECT_EQ(value.has_float_color, c.has_float) << c.text;
    if (c.has_float) {
      EXPECT_EQ(value.float_color.alpha, c.floats.alpha) << c.text;
      EXPECT_EQ(value.float_color.red, c.floats.red) << c.text;
      EXPECT_EQ(value.float_color.green, c.floats.green) << c.text;
      EXPECT_EQ(value.float_color.blue, c.floats.blue) << c.text;
    }
  }
}

// Writes each colour as text and parses it again, so both functions must agree on channel order.
// The read-back compares no alpha, because the text cannot carry it.
TEST(ControlValue, HexColourTextReadsBackAsTheSameColour) {
  const HostParam colour = Named(PF_Param_COLOR, "Color");
  struct Case {
    PF_Pixel8 colour;
    const char* text;
  } const cases[] = {
      {{255, 255, 128, 0}, "#FF8000"},
      {{255, 10, 11, 12}, "#0A0B0C"},  // two digits each, upper case
      {{255, 0, 0, 0}, "#000000"},
      {{0, 255, 255, 255}, "#FFFFFF"},  // alpha is not part of the text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexColourText(c.colour), c.text);
    const ParamValue value = ParseControlValue(colour, HexColourText(c.colour), PixelDepth::k8);
    EXPECT_EQ(value.color.red, c.colour.red) << c.text;
    EXPECT_EQ(value.color.green, c.colour.green) << c.text;
    EXPECT_EQ(value.color.blue, c.colour.blue) << c.text;
  }
}

// The C library's strtod accepts nan, inf and 0x10, but a control value must be a finite decimal,
// so they are refused here. 40000 is too large because 16.16 fixed point ends just below 32768.
// Float colour channels outside 0 to 1 are refused at 8 and 16 bits, though ColoursInEachForm
// accepts 2.5 at kFloat.
TEST(ControlValue, BadValuesNameTheControlAndTheProblem) {
  const HostParam radius = Slider("Radius", 10000);
  const HostParam center = Named(PF_Param_POINT, "Center");
  const HostParam shape = Named(PF_Param_POPUP, "Shape", "Round|Square");
  const HostParam box = Named(PF_Param_CHECKBOX, "", "Color from Source");
  const HostParam colour = Named(PF_Param_COLOR, "Color");
  const HostParam direction = Named(PF_Param_ANGLE, "Direction");
  struct Case {
    const HostParam* param;
    const char* text;
    PixelDepth depth;
    const char* message;
  } const cases[] = {
      {&radius, "12abc", PixelDepth::k8, "malformed number '12abc' for Radius"},
      {&radius, "", PixelDepth::k8, "malformed number"},
      {&radius, "nan", PixelDepth::k8, "malformed number"},
      {&radius, "inf", PixelDepth::k8, "malformed number"},
      {&radius, "0x10", PixelDepth::k8, "malformed number"},
      {&direction, "40000", PixelDepth::k8, "Direction: 40000 is too large"},
      {&center, "100", PixelDepth::k8, "Center: malformed value '100' (use X,Y"},
      {&center, "1,2,3", PixelDepth::k8, "use X,Y"},
      {&center, "1,y", PixelDepth::k8, "malformed number 'y'"},
      {&center, "1e9,0", PixelDepth::k8, "too large"},
      {&shape, "diamond", PixelDepth::k8, "Shape: unknown choice 'diamond' (choices: round, square)"},
      {&shape, "1", PixelDepth::k8, "unknown choice"},
      {&box, "yes", PixelDepth::k8, "Color from Source: 'yes' is not on or off"},
      {&colour, "#12345", PixelDepth::k8, "Color: malformed colour '#12345'"},
      {&colour, "#GG0000", PixelDepth::k8, "malformed colour"},
      {&colour, "red", PixelDepth::k8, "malformed colour"},
      {&colour, "1,2", PixelDepth::k8, "malformed colour"},
      {&colour, "256,0,0", PixelDepth::k8, "outside the range 0 to 255"},
      {&colour, "-1,0,0", PixelDepth::k8, "outside the range 0 to 255"},
      {&colour, "1.5,0,0", PixelDepth::k8, "Color: the float colour channel 1.5 is outside the range 0.0 to 1.0"},
      {&colour, "0.5,-0.1,0", PixelDepth::k16, "need a float render, --depth 32"},
      {&center, "50%", PixelDepth::k8, "use X,Y in layer pixels, or X%,Y% of the layer"},
      {&center, "x%,1", PixelDepth::k8, "malformed number 'x' for Center (a percentage)"},
      {&center, "50%%,1", PixelDepth::k8, "malformed number"},
      {&center, "1e7%,1", PixelDepth::k8, "too large"},
      {&colour, "1.0,x,0", PixelDepth::kFloat, "malformed number 'x'"},
  };
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] {
      // The layer size gives the percentages something to scale: 1e7% of 1920 is 192000000 pixels,
      // so that row fails as too large and not as malformed.
      ParseControlValue(*c.param, c.text, c.depth, LayerSize{1920, 1080});
    });
    EXPECT_TRUE(Contains(message, c.message)) << c.text << ": " << message;
  }
}

// The host's parameter store holds the rules on values and keyframes; the command checks them
// there, before its own (a control given twice), and passes the host's words on.
TEST(ControlSettings, TheHostsRefusalsReachTheUserInTheHostsWords) {
  standalone::ParamStore store;
  store.Add(Slider("Radius", 10000).definition);
  HostParam shape = Named(PF_Param_POPUP, "Shape", "Round|Square");
  shape.definition.u.pd.num_choices = 2;
  shape.definition.u.pd.dephault = 1;
  // The definition holds a bare pointer into shape.label, so shape must stay alive and unchanged
  // while the definition or a copy of it is in use.
  shape.definition.u.pd.namesptr = shape.label.c_str();
  shape.definition.flags = PF_ParamFlag_CANNOT_TIME_VARY;
  store.Add(shape.definition);
  // In the second row 10000.00001 * 65536 is 655360000.65536, which rounds to 655360001; divided
  // back, that is about 10000.000015, shown as 10000.00002.
  struct Case {
    std::vector<const char*> settings;
    const char* message;
  } const cases[] = {
      {{"radius=-1"}, "Radius: -1 is outside the valid range 0 to 10000"},
      // One step of 16.16 above the limit, shown as the value the host would hold.
      {{"radius=10000.00001"}, "Radius: 10000.00002 is outside the valid range 0 to 10000"},
      {{"radius@1=20000"}, "Radius: 20000 is outside the valid range 0 to 10000"},
      {{"radius=5", "radius=-1"}, "Radius: -1 is outside"},  // the host's check before "given twice"
      {{"shape@1=square"}, "Shape cannot vary in time: give it one value, not keyframes"},
      {{"shape=round", "shape@1=square"}, "Shape cannot vary in time"},  // before "both ways"
  };
  for (const Case& c : cases) {
    std::vector<ControlSetting> settings;
    for (const char* text : c.settings) settings.push_back(ParseControlSetting(text));
    // A fresh copy for each case keeps values and keyframes of an earlier case from affecting the
    // next.
    standalone::ParamStore scratch = store;
    const std::string message = CliErrorOf(
        [&] { ApplyControlSettings(scratch, settings, PixelDepth::k8, LayerSize{}, standalone::HostSettings{}); });
    EXPECT_TRUE(Contains(message, c.message)) << c.settings.back() << ": " << message;
  }
}

// The panel name falls back to the label when the definition's name is empty. The command-line
// name is that name in lower case with hyphens for spaces.
TEST(ControlNames, PanelAndCommandLineNames) {
  EXPECT_EQ(PanelName(Named(PF_Param_FIX_SLIDER, "Warp Softness")), "Warp Softness");
  EXPECT_EQ(CommandLineName(Named(PF_Param_FIX_SLIDER, "Warp Softness")), "warp-softness");
  // Checkboxes have an empty name and their label beside the box.
  EXPECT_EQ(PanelName(Named(PF_Param_CHECKBOX, "", "Color from Source")), "Color from Source");
  EXPECT_EQ(CommandLineName(Named(PF_Param_CHECKBOX, "", "Color from Source")), "color-from-source");
}

}  // namespace
}  // namespace lumivane::test
