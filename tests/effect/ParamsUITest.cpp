// Panel rules beyond the entry point's contract (EntryContractTests.cpp): a return to round, what
// the copies sent carry, and the flags of each control type (a refused update: the host-fault
// table in tests/reliability/HostFaultsTest.cpp).
#include <string>

#include "params/ParamsUI.h"
#include "tests/support/EffectHost.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
namespace {

bool Disabled(const Host& host, PF_ParamIndex index) {
  return (host.params().at(index).ui_flags & PF_PUI_DISABLED) != 0;
}

TEST(PanelRules, SquareAndBackCollapsesDirectionAgain) {
  auto host = MakeSetUpHost();
  host->params().at(kParamDirection).flags = 0;
  host->params().SetValue(kParamShape, {.integer = kShapeSquare});
  ASSERT_EQ(host->UpdateParamsUI(PF_Cmd_USER_CHANGED_PARAM, 0), PF_Err_NONE);
  EXPECT_FALSE(Disabled(*host, kParamDirection));
  EXPECT_EQ(host->params().at(kParamDirection).flags, 0);

  host->params().SetValue(kParamShape, {.integer = kShapeRound});
  ASSERT_EQ(host->UpdateParamsUI(PF_Cmd_USER_CHANGED_PARAM, 0), PF_Err_NONE);
  EXPECT_TRUE(Disabled(*host, kParamDirection));
  EXPECT_EQ(host->params().at(kParamDirection).flags, PF_ParamFlag_COLLAPSE_TWIRLY);
}

TEST(PanelRules, CopySentKeepsValueNameAndIdentifier) {
  auto host = MakeSetUpHost();
  host->params().SetValue(kParamDirection, {.fixed = 45 << 16});
  ASSERT_EQ(host->UpdateParamsUI(PF_Cmd_UPDATE_PARAMS_UI, 0), PF_Err_NONE);
  const PF_ParamDef& sent = host->params().at(kParamDirection).last_sent;
  EXPECT_EQ(sent.u.ad.value, 45 << 16);
  EXPECT_STREQ(sent.name, "Direction");
  EXPECT_EQ(sent.uu.id, 6);
  EXPECT_EQ(sent.param_type, PF_Param_ANGLE);
}

// A failing update leaves its control as it was: which one stays shows the order of the updates.
// Only the last update's result is the command's.
struct CollapseCase {
  A_long type;
  bool collapses;
};

class DisableParamCollapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(DisableParamCollapse, FlagFollowsTheType) {
  auto host = MakeSetUpHost();
  CommandInProgress command(*host);
  PF_ParamDef& record = command.command().param_records[kParamDirection];
  record.param_type = static_cast<PF_ParamType>(GetParam().type);
  record.flags = PF_ParamFlag_SUPERVISE;
  auto context = command.MakeContext();
  ASSERT_EQ(DisableParam(*context, kParamDirection), PF_Err_NONE);
  const PF_ParamDef& sent = host->params().at(kParamDirection).last_sent;
  EXPECT_EQ(sent.flags, PF_ParamFlag_SUPERVISE | (GetParam().collapses ? PF_ParamFlag_COLLAPSE_TWIRLY : 0));
  EXPECT_EQ(sent.ui_flags & PF_PUI_DISABLED, PF_PUI_DISABLED);
  EXPECT_EQ(record.flags, PF_ParamFlag_SUPERVISE) << "the host's own record stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Types, DisableParamCollapse,
                         ::testing::Values(CollapseCase{0, false}, CollapseCase{1, true}, CollapseCase{2, true},
                                           CollapseCase{3, true}, CollapseCase{4, false}, CollapseCase{5, false},
                                           CollapseCase{6, false}, CollapseCase{7, false}, CollapseCase{8, true},
                                           CollapseCase{11, false}, CollapseCase{12, false}, CollapseCase{13, true},
                                           CollapseCase{-1, true}),
                         [](const auto& info) { return "Type" + NumberName(info.param.type); });

// The copy sent changes only the disabled bit (and, disabling an angle, the collapse flag): the
// other panel bits and flags arrive as the host passed them.
struct FlagCase {
  const char* name;
  bool disable;
  PF_ParamUIFlags ui_flags;
  PF_ParamFlags flags;
  PF_ParamUIFlags want_ui_flags;
  PF_ParamFlags want_flags;
};

class PanelUpdateFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(PanelUpdateFlags, KeepTheOtherBits) {
  const FlagCase& c = GetParam();
  auto host = MakeSetUpHost();
  CommandInProgress command(*host);
  PF_ParamDef& record = command.command().param_records[kParamDirection];
  record.ui_flags = c.ui_flags;
  record.flags = c.flags;
  auto context = command.MakeContext();
  ASSERT_EQ(c.disable ? DisableParam(*context, kParamDirection) : EnableParam(*context, kParamDirection), PF_Err_NONE);
  const PF_ParamDef& sent = host->params().at(kParamDirection).last_sent;
  EXPECT_EQ(sent.ui_flags, c.want_ui_flags);
  EXPECT_EQ(sent.flags, c.want_flags);
}

// 0x11 is PF_PUI_TOPIC | PF_PUI_ECW_SEPARATOR, 0x20 the disabled bit; flags 64 supervise, 32 collapse.
INSTANTIATE_TEST_SUITE_P(Flags, PanelUpdateFlags,
                         ::testing::Values(FlagCase{"Disable", true, 0x11, 64, 0x31, 96},
                                           FlagCase{"DisableAgain", true, 0x31, 96, 0x31, 96},
                                           FlagCase{"Enable", false, 0x31, 96, 0x11, 96},
                                           FlagCase{"EnableAgain", false, 0x11, 64, 0x11, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
