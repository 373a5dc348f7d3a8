// The contract of the effect's entry point, the same over every way in: the linked MainEntry
// (this program, and the Windows test program's linked copy) and the module loaded at run time
// under Wine (tests/windows/ModuleTest.cpp instantiates it). The about text, global setup, the ten
// control records and the panel rules, through the standalone host.
#include <cstring>
#include <string>
#include <vector>

#include "params/ParamIndex.h"
#include "tests/effect/EntryContract.h"

namespace lumivane::test {
namespace {

using standalone::HostParam;

// The five lines, written out by hand; the copyright line is the build's setting.
const std::string kAboutText = std::string("Norvale 1.8.4\rLumivane, v1.9  (Wintel x64)\r") + LUMIVANE_COPYRIGHT +
                               "\r\rSimulate Lumivane warped from layer pixels.";

TEST_P(EntryContract, AboutTextIsTheFiveLinesThenTheArrivingTextCutAt255) {
  struct Case {
    const char* name;
    std::string arrived;
  };
  const Case cases[] = {{"empty", ""}, {"short", " (host note)"}, {"long", std::string(300, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(entry());
    std::string text;
    ASSERT_EQ(host.About(&text, c.arrived), PF_Err_NONE);
    EXPECT_EQ(text, (kAboutText + c.arrived).substr(0, 255));
  }
}

TEST_P(EntryContract, AboutTextReadsAnUnterminatedMessageOnlyTo255Bytes) {
  Host host(entry());
  PF_OutData out{};
  std::memset(out.return_msg, 'q', sizeof out.return_msg);  // no terminator anywhere
  ASSERT_EQ(host.SendCommand(PF_Cmd_ABOUT, 0, nullptr, nullptr, &out), PF_Err_NONE);
  const std::string expected = (kAboutText + std::string(255, 'q')).substr(0, 255);
  EXPECT_EQ(std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg)), expected);
}

TEST_P(EntryContract, GlobalSetupSetsTheVersionAndAddsFlagsToTheHostsBits) {
  Host host(entry());
  PF_OutData out{};
  out.out_flags = 0x00000001;
  out.out_flags2 = 0x00000002;
  ASSERT_EQ(host.SendCommand(PF_Cmd_GLOBAL_SETUP, 0, nullptr, nullptr, &out), PF_Err_NONE);
  EXPECT_EQ(out.my_version, 0x000C8600u);
  EXPECT_EQ(out.out_flags, 0x06000041);
  EXPECT_EQ(out.out_flags2, 0x08001402);
}

// The record each control must arrive as, written out field by field. Label pointers are compared
// as texts, so they stay null here.
struct ExpectedControl {
  const char* what;
  PF_ParamIndex index;
  PF_ParamDef def;
  const char* label;  // popup choices or checkbox label; null for none
};

PF_ParamDef Cleared() {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  return def;
}

PF_ParamDef Header(A_long id, PF_ParamType type, const char* name, PF_ParamUIFlags ui_flags, PF_ParamFlags flags) {
  PF_ParamDef def = Cleared();
  def.uu.id = id;
  def.param_type = type;
  std::strcpy(def.name, name);
  def.ui_flags = ui_flags;
  def.flags = flags;
  return def;
}

PF_ParamDef Slider(A_long id, const char* name, PF_Fixed valid_max, PF_Fixed slider_max, PF_Fixed dephault) {
  PF_ParamDef def = Header(id, PF_Param_FIX_SLIDER, name, 0, 0);
  def.u.fd.value = dephault;
  def.u.fd.valid_min = 0;
  def.u.fd.valid_max = valid_max;
  def.u.fd.slider_min = 0;
  def.u.fd.slider_max = slider_max;
  def.u.fd.dephault = dephault;
  def.u.fd.precision = 1;
  return def;
}

PF_ParamDef Popup(A_long id, const char* name, PF_ParamFlags flags, A_short choices, A_short dephault) {
  PF_ParamDef def = Header(id, PF_Param_POPUP, name, 0, flags);
  def.u.pd.value = dephault;
  def.u.pd.num_choices = choices;
  def.u.pd.dephault = dephault;
  return def;
}

PF_ParamDef Checkbox(A_long id, PF_ParamFlags flags) {
  PF_ParamDef def = Header(id, PF_Param_CHECKBOX, "", 0, flags);
  def.u.bd.value = 1;
  def.u.bd.dephault = 1;
  return def;
}

std::vector<ExpectedControl> ExpectedControls() {
  PF_ParamDef center = Header(2, PF_Param_POINT, "Center", 0, 0);
  center.u.td.x_value = center.u.td.x_dephault = 0x00190000;
  center.u.td.y_value = center.u.td.y_dephault = 0x00190000;
  PF_ParamDef direction = Header(6, PF_Param_ANGLE, "Direction", 32, 32);
  PF_ParamDef color = Header(8, PF_Param_COLOR, "Color", 32, 0);
  color.u.cd.value = color.u.cd.dephault = PF_Pixel8{255, 255, 255, 255};
  return {
      {"Intensity", 1, Slider(1, "Intensity", 0x27100000, 0x00C80000, 0x00640000), nullptr},
      {"Center", 2, center, nullptr},
      {"Radius", 3, Slider(3, "Radius", 0x27100000, 0x00640000, 0x00280000), nullptr},
      {"Warp Softness", 4, Slider(4, "Warp Softness", 0x01900000, 0x00640000, 0x00320000), nullptr},
      {"Shape", 5, Popup(5, "Shape", 66, 2, 1), "Round|Square"},
      {"Direction", 6, direction, nullptr},
      {"Color from Source", 7, Checkbox(7, 66), "Color from Source"},
      {"Allow Brightening", 8, Checkbox(10, 32), "Allow Brightening"},
      {"Color", 9, color, nullptr},
      {"Transfer Mode", 10, Popup(9, "Transfer Mode", 0, 4, 2), "None|Add|Lighten|Screen"},
  };
}

// The stored copy with its label pointer taken out (the host points it at its own copy).
PF_ParamDef WithoutLabelPointer(PF_ParamDef def) {
  if (def.param_type == PF_Param_POPUP) def.u.pd.namesptr = nullptr;
  if (def.param_type == PF_Param_CHECKBOX) def.u.bd.u.nameptr = nullptr;
  return def;
}

TEST_P(EntryContract, ParameterSetupRegistersExactlyTheTenRecords) {
  const std::unique_ptr<Host> host = SetUpHost();
  EXPECT_EQ(host->num_params(), 11);
  ASSERT_EQ(host->params().size(), 11);
  for (const ExpectedControl& expected : ExpectedControls()) {
    SCOPED_TRACE(expected.what);
    const standalone::HostParam& param = host->params().at(expected.index);
    const PF_ParamDef received = WithoutLabelPointer(param.definition);
    // Byte for byte: a field the tables don't name (or a value of an earlier control) shows here.
    EXPECT_EQ(std::memcmp(&received, &expected.def, sizeof received), 0);
    EXPECT_EQ(received.uu.id, expected.def.uu.id);
    EXPECT_STREQ(received.name, expected.def.name);
    if (expected.label != nullptr) {
      EXPECT_EQ(param.label, expected.label);
    }
  }
}

// Which controls are greyed out for the settings, after one update of each of the three.
TEST_P(EntryContract, PanelRulesSendTheThreeUpdatesForTheSettings) {
  struct Case {
    const char* name;
    PF_Cmd cmd;
    A_long color_from_source;
    A_long shape;
    bool color_disabled;
    bool brightening_disabled;
    bool direction_disabled;
  };
  const Case cases[] = {
      {"defaults", PF_Cmd_UPDATE_PARAMS_UI, 1, 1, true, false, true},
      {"defaults on a user change", PF_Cmd_USER_CHANGED_PARAM, 1, 1, true, false, true},
      {"colour from source off", PF_Cmd_USER_CHANGED_PARAM, 0, 1, false, true, true},
      {"colour from source off, update", PF_Cmd_UPDATE_PARAMS_UI, 0, 1, false, true, true},
      {"square", PF_Cmd_USER_CHANGED_PARAM, 1, 2, true, false, false},
      {"square, update", PF_Cmd_UPDATE_PARAMS_UI, 1, 2, true, false, false},
      {"shape 3 counts as not round", PF_Cmd_UPDATE_PARAMS_UI, 1, 3, true, false, false},
      {"any non-zero checkbox is on", PF_Cmd_UPDATE_PARAMS_UI, -5, 2, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Host> host = SetUpHost();
    const auto disabled = [&](PF_ParamIndex index) {
      return (host->params().at(index).ui_flags & PF_PUI_DISABLED) != 0;
    };
    // Start from the opposite of the expected state, so each update must change something.
    host->params().at(kParamColor).ui_flags = c.color_disabled ? 0 : PF_PUI_DISABLED;
    host->params().at(kParamAllowBrightening).ui_flags = c.brightening_disabled ? 0 : PF_PUI_DISABLED;
    host->params().at(kParamDirection).ui_flags = c.direction_disabled ? 0 : PF_PUI_DISABLED;
    host->params().at(kParamDirection).flags = 0;
    host->params().at(kParamColorFromSource).value.integer = c.color_from_source;
    host->params().at(kParamShape).value.integer = c.shape;  // set directly: the host would refuse 3

    ASSERT_EQ(host->UpdateParamsUI(c.cmd, 0), PF_Err_NONE);

    EXPECT_EQ(disabled(kParamColor), c.color_disabled);
    EXPECT_EQ(disabled(kParamAllowBrightening), c.brightening_disabled);
    EXPECT_EQ(disabled(kParamDirection), c.direction_disabled);
    for (PF_ParamIndex index : {kParamColor, kParamAllowBrightening, kParamDirection}) {
      EXPECT_EQ(host->params().at(index).ui_updates, 1) << "index " << index;
    }
    // Only a disabled angle collapses; the checkbox and the colour keep their flags.
    EXPECT_EQ(host->params().at(kParamDirection).flags, c.direction_disabled ? PF_ParamFlag_COLLAPSE_TWIRLY : 0);
    EXPECT_EQ(host->params().at(kParamColor).flags, 0);
    EXPECT_EQ(host->params().at(kParamAllowBrightening).flags, PF_ParamFlag_START_COLLAPSED);
    EXPECT_EQ(host->counters().suites_held, 0);
  }
}

}  // namespace

// The effect linked into this program.
INSTANTIATE_TEST_SUITE_P(Linked, EntryContract,
                         ::testing::Values(EntryPoint{"MainEntry", [] { return PF_EffectEntryFunc{&MainEntry}; }}),
                         EntryPointName);

}  // namespace lumivane::test
