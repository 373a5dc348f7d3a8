// The standalone host's own callbacks and settings, driven directly inside a prepared command.
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "params/ParamReaders.h"
#include "standalone/core/InteractCallbacks.h"
#include "standalone/core/UtilCallbacks.h"
#include "standalone/suites/BasicSuite.h"
#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

using standalone::HostCallback;
using standalone::HostWorld;
using standalone::PixelDepth;

// Both of the host's own fields are cut to fit: 400 characters leave 255 in the message and 31 in
// the parameter name, each still ended by a null. The count returned is the 255 kept, where
// snprintf would report 400.
TEST(HostUtilities, SprintfAndStrcpyStopAtTheHostsBuffers) {
  auto host = MakeSetUpHost();
  CommandInProgress command(*host);
  const std::string long_text(400, 'a');
  char* message = command.command().out_data.return_msg;
  EXPECT_EQ(standalone::HostSprintf(message, "%s", long_text.c_str()), 255);
  EXPECT_EQ(std::string(message), long_text.substr(0, 255));

  char* name = command.command().param_records[1].name;
  standalone::HostStrcpy(name, long_text.c_str());
  EXPECT_EQ(std::string(name), long_text.substr(0, 31));

  // The caller's own buffer: written whole.
  char own[64] = {};
  // Neither function is given a size, so the limits above depend on where the destination points;
  // this buffer is not the host's and gets the full 5 characters.
  EXPECT_EQ(standalone::HostSprintf(own, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(own, "12-ab");
}

TEST(HostParams, CheckoutOfAnUnknownIndexIsRefusedWithAZeroedRecord) {
  auto host = MakeSetUpHost();
  CommandInProgress command(*host);
  // -1 lies below the list, 11 directly after the transfer mode at index 10, and 400 far beyond
  // it.
  for (PF_ParamIndex index : {-1, 11, 400}) {
    PF_ParamDef def;
    // The 0x77 fill makes sure that a record left untouched cannot pass for a zeroed one.
    std::memset(&def, 0x77, sizeof def);
    EXPECT_EQ(standalone::CheckoutParam(command.in_data()->effect_ref, index, 0, 1000, 24000, &def),
              PF_Err_INVALID_INDEX);
    PF_ParamDef zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&def, &zero, sizeof def), 0) << "index " << index;
  }
  EXPECT_EQ(host->counters().param_checkouts, 3);
}

TEST(HostParams, CommandCarriesValuesAtItsTimeAndTheLayer) {
  auto host = MakeSetUpHost();
  host->params().AddKeyframe(kParamRadius, 0.0, {.fixed = 10 << 16});
  host->params().AddKeyframe(kParamRadius, 1.0, {.fixed = 20 << 16});
  HostWorld layer(PixelDepth::k16, 4, 3);
  HostCommand command;
  // 6000 / 24000 is 0.25 s, a quarter of the way from key 10 to key 20, so the radius is 12.5, or
  // 819200 in 16.16.
  host->PrepareCommand(command, 6000, 4, 3, &layer);  // a quarter second
  EXPECT_EQ(command.param_list[kParamRadius]->u.fd.value, (25 << 16) / 2);
  EXPECT_EQ(command.param_list[kParamInput]->u.ld.data, layer.world()->data);
  // effect_ref carries the address of the command, which is why the checkout below can pass
  // &command directly.
  EXPECT_EQ(command.in_data.effect_ref, &command);

  PF_ParamDef def{};
  EXPECT_EQ(standalone::CheckoutParam(&command, kParamInput, 0, 1000, 24000, &def), PF_Err_NONE);
  EXPECT_EQ(def.u.ld.width, 4);
}

TEST(HostSuites, ColourParamSuiteGivesThe8BitColourOver255WithoutAFloatColour) {
  auto host = MakeSetUpHost();
  host->params().SetValue(kParamColor, {.color = {255, 3, 0, 255}});
  CommandInProgress command(*host);
  auto context = command.MakeContext();
  const PF_PixelFloat color = ReadColorFloat(*context, kParamColor, 0, 1000, 24000);
  // The comparison is exact because 3 / 255 and 3 times a rounded 1 / 255 may differ in the last
  // bit, and a tolerance would hide that.
  EXPECT_EQ(color.red, 3.0f / 255.0f);  // the host divides; the effect's own fallback would multiply
  EXPECT_EQ(color.alpha, 1.0f);
}

TEST(HostSuites, WorldSuiteKnowsOnlyTheHostsWorlds) {
  auto host = MakeSetUpHost();
  CommandInProgress command(*host);
  const void* suite = nullptr;
  ASSERT_EQ(command.in_data()->pica_basicP->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite), kSPNoError);
  const auto& world_suite = *static_cast<const PF_WorldSuite2*>(suite);
  HostWorld deep(PixelDepth::kFloat, 2, 2);
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  EXPECT_EQ(world_suite.PF_GetPixelFormat(deep.world(), &format), PF_Err_NONE);
  EXPECT_EQ(format, PF_PixelFormat_ARGB128);

  // The suite knows a world by the address of its struct, so a copy with identical fields is
  // refused just like a zeroed one.
  PF_EffectWorld copy = *deep.world();  // same platform_ref, but not the world the host made
  EXPECT_EQ(world_suite.PF_GetPixelFormat(&copy, &format), PF_Err_BAD_CALLBACK_PARAM);
  PF_EffectWorld foreign{};
  EXPECT_EQ(world_suite.PF_GetPixelFormat(&foreign, &format), PF_Err_BAD_CALLBACK_PARAM);
  command.in_data()->pica_basicP->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
  EXPECT_EQ(host->counters().suites_held, 0);
}

TEST(HostSuites, BasicSuiteWithholdsFailsAndNeedsACommand) {
  auto host = MakeSetUpHost();
  SPBasicSuite& basic = *standalone::BasicSuite();
  // Starts non-null so that the null after the refusal proves that AcquireSuite cleared it.
  const void* suite = &basic;
  // No command is in progress yet, and that alone makes the acquire fail.
  EXPECT_NE(basic.AcquireSuite(kPFSampling8Suite, kPFSampling8SuiteVersion1, &suite), kSPNoError);
  EXPECT_EQ(suite, nullptr);

  host->settings().withheld_suites.insert("PF Sampling8 Suite/1");
  // Calls count from 1 and a withheld request counts too: Sampling8 is call 1, the first
  // Sampling16 request is call 2 and gets 99, the unknown version is call 3, and call 4 succeeds.
  host->settings().faults.Set(HostCallback::kAcquireSuite, {.fail_at = 2, .code = 99});
  CommandInProgress command(*host);
  EXPECT_NE(basic.AcquireSuite(kPFSampling8Suite, kPFSampling8SuiteVersion1, &suite), kSPNoError);
  EXPECT_EQ(suite, nullptr);
  EXPECT_EQ(basic.AcquireSuite(kPFSampling16Suite, kPFSampling16SuiteVersion1, &suite), 99);
  EXPECT_EQ(suite, nullptr);
  EXPECT_NE(basic.AcquireSuite(kPFSampling16Suite, 2, &suite), kSPNoError) << "unknown version";
  EXPECT_EQ(basic.AcquireSuite(kPFSampling16Suite, kPFSampling16SuiteVersion1, &suite), kSPNoError);
  EXPECT_NE(suite, nullptr);
  EXPECT_EQ(host->counters().suites_held, 1);
  basic.ReleaseSuite(kPFSampling16Suite, kPFSampling16SuiteVersion1);
  EXPECT_EQ(host->counters().suites_held, 0);
}

TEST(HostParams, CheckinReportsAPlannedExhaustionInsteadOfThrowing) {
  auto host = MakeSetUpHost();
  // The very first call throws std::bad_alloc inside the callback, which has to turn it into an
  // error code for its caller.
  host->settings().faults.Set(HostCallback::kCheckinParam, {.fail_at = 1, .throw_bad_alloc = true});
  CommandInProgress command(*host);
  PF_ParamDef def{};
  EXPECT_EQ(standalone::CheckinParam(command.in_data()->effect_ref, &def), PF_Err_OUT_OF_MEMORY);
}

// A frame lasts time_step / time_scale seconds, so 1000 over 24000 is one frame at 24 fps.
struct RateCase {
  double fps;
  A_u_long time_scale;
  A_long time_step;
};

class FrameRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRate, TimeBaseKeepsTheStepInItsRange) {
  standalone::HostSettings settings;
  settings.SetFrameRate(GetParam().fps);
  EXPECT_EQ(settings.time_scale, GetParam().time_scale);
  EXPECT_EQ(settings.time_step, GetParam().time_step);
}

// 23.976 would also be exact as 23976 over 1000, yet 24000 over 1001 is expected: rates close to a
// whole number times 1000 / 1001 take the 1001 step, while 12.5 stays at 12500 over 1000.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRate,
                         ::testing::Values(RateCase{24, 24000, 1000}, RateCase{25, 25000, 1000},
                                           RateCase{23.976, 24000, 1001}, RateCase{24000.0 / 1001, 24000, 1001},
                                           RateCase{29.97, 30000, 1001}, RateCase{59.94, 60000, 1001},
                                           RateCase{12.5, 12500, 1000}, RateCase{60, 60000, 1000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           // The rate's time base names the case: 23.976 and 24000/1001 share one.
                           return std::to_string(info.index) + "_Scale" + std::to_string(info.param.time_scale) +
                                  "Step" + std::to_string(info.param.time_step);
                         });

TEST(FrameRate, RefusesRatesThatAreNotPositiveAndFinite) {
  // The last two are positive and finite but have no usable time base: with a step of 1000, 1e-5
  // would need a scale of 0.01 and 1e9 one of 10^12, beyond 32 bits.
  for (double fps : {0.0, -24.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-5, 1e9}) {
    standalone::HostSettings settings;
    EXPECT_THROW(settings.SetFrameRate(fps), std::invalid_argument) << fps;
  }
}

TEST(HostFaults, FailsTheNamedCallOrEveryCallFromIt) {
  struct Case {
    bool every_after;
    bool fails[4];
  };
  // With fail_at 2 the first call passes in both cases; fail_every_after decides whether calls 3
  // and 4 fail as well.
  for (const Case& c : {Case{false, {false, true, false, false}}, Case{true, {false, true, true, true}}}) {
    standalone::HostFaults faults;
    faults.Set(HostCallback::kFill, {.fail_at = 2, .fail_every_after = c.every_after, .code = 42});
    for (int call = 0; call < 4; ++call) {
      PF_Err code = 0;
      EXPECT_EQ(faults.ShouldFail(HostCallback::kFill, &code), c.fails[call]) << "call " << call + 1;
      EXPECT_EQ(code, c.fails[call] ? 42 : 0);
    }
    EXPECT_EQ(faults.Calls(HostCallback::kFill), 4);
    // A plan and its count belong to one callback, and a null code pointer is accepted for a call
    // that passes.
    EXPECT_FALSE(faults.ShouldFail(HostCallback::kSampler, nullptr)) << "other callbacks unaffected";
  }
}

}  // namespace
}  // namespace lumivane::test
