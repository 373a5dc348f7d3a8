// Registration of the ten controls, as the host receives the records.
#include <cstring>
#include <string>

#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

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

TEST(ParamsSetup, RegistersExactlyTheTenRecords) {
  auto host = MakeSetUpHost();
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

TEST(ParamsSetup, RejectedThirdParameterEndsRegistrationWithTheHostsCode) {
  Host host(&MainEntry);
  host.settings().faults.Set(standalone::HostCallback::kAddParam, {.fail_at = 3, .code = PF_Err_INTERRUPT_CANCEL});
  PF_OutData out{};
  out.num_params = 77;
  EXPECT_EQ(host.SendCommand(PF_Cmd_PARAMS_SETUP, 0, nullptr, nullptr, &out), PF_Err_INTERRUPT_CANCEL);
  EXPECT_EQ(host.settings().faults.Calls(standalone::HostCallback::kAddParam), 3);
  EXPECT_EQ(out.num_params, 77);
  ASSERT_EQ(host.params().size(), 3);  // the layer, "Intensity", "Center"
  EXPECT_STREQ(host.params().at(2).definition.name, "Center");
}

}  // namespace
}  // namespace lumivane::test
