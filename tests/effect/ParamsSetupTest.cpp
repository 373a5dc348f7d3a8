// Registration refused part-way by the host (the records themselves, over every entry point:
// EntryContractTests.cpp).
#include <cstring>
#include <string>

#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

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
