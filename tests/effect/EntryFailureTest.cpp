// Failures inside a command: how the entry maps them, and that the command leaves nothing held.
#include <stdexcept>
#include <string>

#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

// One size serves the input layer, the output world and the prepared command, so the three cannot
// disagree.
constexpr A_long kWidth = 8;
constexpr A_long kHeight = 6;

// A legacy render of a small layer; `prepare` may replace the command's callbacks first.
template <class Prepare>
PF_Err LegacyRender(Host& host, PixelDepth depth, Prepare prepare) {
  // Both worlds are locals of this function because the command is given their addresses and they
  // must outlive RunCommand.
  HostWorld layer(depth, kWidth, kHeight);
  HostWorld out(depth, kWidth, kHeight);
  HostCommand command;
  host.PrepareCommand(command, 0, kWidth, kHeight, &layer);
  // Runs after PrepareCommand and just before the command starts, so whatever it replaces is what
  // the render sees.
  prepare(command);
  return host.RunCommand(command, PF_Cmd_RENDER, out.world(), nullptr);
}

PF_Err LegacyRender(Host& host, PixelDepth depth) {
  return LegacyRender(host, depth, [](HostCommand&) {});
}

TEST(EntryFailure, RenderChecksEveryParameterInAndHoldsNothing) {
  auto host = MakeSetUpHost();
  host->settings().shutter_angle = 0x8000;  // half a frame: the end-time reads happen too
  for (PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
    EXPECT_EQ(LegacyRender(*host, depth), PF_Err_NONE);
  }
  // Taken after all three renders, so the totals cover every depth. The check for more than zero
  // keeps the equality below from passing with no checkouts at all.
  const standalone::HostCounters counters = host->counters();
  EXPECT_GT(counters.param_checkouts, 0);
  EXPECT_EQ(counters.param_checkouts, counters.param_checkins);
  EXPECT_EQ(counters.suites_held, 0);
  EXPECT_EQ(counters.layer_checkouts_held, 0);
}

// A callback that throws stands for a failure raised inside the command.
using Iterate16Func = decltype(PF_UtilCallbacks::iterate16);

// Pairs the function installed in place of iterate16 with the code the entry must return when it
// throws.
struct ThrownCase {
  const char* name;
  Iterate16Func iterate16;
  PF_Err expected;
};

// The unnamed parameters are there only so that the function fits the iterate16 field; the same
// holds for the two below.
PF_Err ThrowBadAlloc(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel16Func,
                     PF_EffectWorld*) {
  throw std::bad_alloc();
}
PF_Err ThrowHostCode(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel16Func,
                     PF_EffectWorld*) {
  // The braces give the thrown object the type PF_Err. A handler matches on type without integer
  // conversions, so throwing another integer type would miss a handler for PF_Err.
  throw PF_Err{PF_Err_INTERRUPT_CANCEL};
}
PF_Err ThrowOther(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel16Func,
                  PF_EffectWorld*) {
  throw std::runtime_error("not a host code");
}

class ThrownFailure : public ::testing::TestWithParam<ThrownCase> {};

TEST_P(ThrownFailure, EntryMapsItAndTheSuitesAreReleased) {
  auto host = MakeSetUpHost();
  // The depth must be 16-bit, since the callback replaced is the 16-bit iterator.
  const PF_Err result = LegacyRender(*host, PixelDepth::k16,
                                     [](HostCommand& command) { command.utils.iterate16 = GetParam().iterate16; });
  EXPECT_EQ(result, GetParam().expected);
  // With no suite ever acquired, a held count of zero would prove nothing about release.
  EXPECT_GT(host->counters().suites_acquired, 0);
  EXPECT_EQ(host->counters().suites_held, 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, ThrownFailure,
                         ::testing::Values(ThrownCase{"BadAlloc", ThrowBadAlloc, PF_Err_OUT_OF_MEMORY},
                                           ThrownCase{"HostCode", ThrowHostCode, PF_Err_INTERRUPT_CANCEL},
                                           ThrownCase{"Other", ThrowOther, PF_Err_BAD_CALLBACK_PARAM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryFailure, NoBasicSuiteIs516) {
  auto host = MakeSetUpHost();
  // Other suites are acquired through this pointer, so the render has no way to get them. The 516
  // in the test's name is PF_Err_BAD_CALLBACK_PARAM.
  const PF_Err result =
      LegacyRender(*host, PixelDepth::k8, [](HostCommand& command) { command.in_data.pica_basicP = nullptr; });
  EXPECT_EQ(result, PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
}  // namespace lumivane::test
