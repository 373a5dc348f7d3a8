// Parameter values at a time: the fixed and point conversions, and the colour readers' two paths.
#include <string>

#include "params/ParamReaders.h"
#include "tests/support/EffectHost.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
namespace {

using standalone::HostCallback;
using standalone::ParamValue;

// Host colour: 8-bit (255, 3, 128, 255) and a float colour with values outside 0..1.
ParamValue TestColor() {
  // The two colours give different results in every channel, at 16 bits and in float, so a
  // reader's result shows which path it took.
  ParamValue value;
  value.color = PF_Pixel8{17, 3, 128, 255};  // the 8-bit path forces alpha to 255
  value.float_color = PF_PixelFloat{0.5f, 1.25f, -0.1f, 0.99999f};
  value.has_float_color = true;
  return value;
}

// Widened by hand: (c x 32768 + 128) / 255, truncated.
constexpr PF_Pixel16 kWidened16{32768, 386, 16448, 32768};
// c x 0x1.010102p-8 in single precision: 3 gives 0x1.818184p-7 where 3 / 255 would give 0x1.818182p-7.
constexpr PF_PixelFloat kWidenedFloat{1.0f, 0x1.818184p-7f, 0x1.010102p-1f, 1.0f};
// The float colour at 16 bits: 0.5 -> 16384, 1.25 -> 32768, -0.1 -> 0, 0.99999 -> 32767 (truncated).
constexpr PF_Pixel16 kFromFloat16{16384, 32768, 0, 32767};

// Tests that leave api_version alone rely on the host's default version taking the float path:
// they withhold its suite, make its call fail or feed it a NaN.
class ColorReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = MakeSetUpHost();
    host_->params().SetValue(kParamColor, TestColor());
  }
  PF_Pixel16 Read16() {
    // Each read runs in a command of its own, so host settings changed by a test beforehand apply
    // to it. The command is declared before the context and so is destroyed after it.
    CommandInProgress command(*host_);
    auto context = command.MakeContext();
    return ReadColor16(*context, kParamColor, 0, 1000, 24000);
  }
  PF_PixelFloat ReadFloat() {
    CommandInProgress command(*host_);
    auto context = command.MakeContext();
    return ReadColorFloat(*context, kParamColor, 0, 1000, 24000);
  }
  // A running total over the host's life; a test that needs the cost of one read takes the
  // difference.
  std::int64_t Checkouts() const { return host_->counters().param_checkouts; }

  std::unique_ptr<Host> host_;
};

struct VersionCase {
  A_short major;
  A_short minor;
  bool float_path;
};

// Adds WithParamInterface rather than TestWithParam, because ColorReaders already derives from
// testing::Test and a second copy of that base would be ambiguous.
class ColorReaderVersion : public ColorReaders, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ColorReaderVersion, ApiVersionChoosesThePath) {
  host_->settings().api_version = {GetParam().major, GetParam().minor};
  const bool float_path = GetParam().float_path;
  // On the 8-bit path red 3 becomes (98304 + 128) / 255 = 386; on the float path red 1.25 is
  // clamped to 32768.
  EXPECT_EQ(Read16(), float_path ? kFromFloat16 : kWidened16);
  EXPECT_EQ(ReadFloat(), float_path ? TestColor().float_color : kWidenedFloat);
  EXPECT_EQ(host_->counters().param_checkouts, host_->counters().param_checkins);
}

// The float path begins at 12.11. The major number decides first: 11.15 stays on the 8-bit path
// despite its larger minor number, and 13.0 takes the float path despite its smaller one.
INSTANTIATE_TEST_SUITE_P(Versions, ColorReaderVersion,
                         ::testing::Values(VersionCase{12, 10, false}, VersionCase{12, 11, true},
                                           VersionCase{13, 0, true}, VersionCase{11, 15, false},
                                           VersionCase{12, 0, false}, VersionCase{14, 0, true}),
                         [](const auto& info) {
                           return "Api" + std::to_string(info.param.major) + "_" + std::to_string(info.param.minor);
                         });

TEST_F(ColorReaders, WhiteThroughThe8BitPathIsFullScale) {
  host_->settings().api_version = {12, 10};
  // The stored alpha is 0, yet full scale is expected, because this path replaces it with 255
  // before widening.
  host_->params().SetValue(kParamColor, {.color = {0, 255, 255, 255}});
  EXPECT_EQ(Read16(), (PF_Pixel16{32768, 32768, 32768, 32768}));
  EXPECT_EQ(ReadFloat(), (PF_PixelFloat{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(ColorReaders, FailedFloatCallChecksOutAgainAndGivesThe8BitResult) {
  // fail_every_after keeps the fault active after the first call, so the float call made by
  // ReadFloat fails as well.
  host_->settings().faults.Set(HostCallback::kColorFromColorDef, {.fail_at = 1, .fail_every_after = true});
  const std::int64_t before = Checkouts();
  EXPECT_EQ(Read16(), kWidened16);
  // One checkout for the failed float attempt and one for the 8-bit fallback; the second read adds
  // two more, giving 4.
  EXPECT_EQ(Checkouts() - before, 2);
  EXPECT_EQ(ReadFloat(), kWidenedFloat);
  EXPECT_EQ(Checkouts() - before, 4);
  EXPECT_EQ(host_->counters().param_checkouts, host_->counters().param_checkins);
}

TEST_F(ColorReaders, NaNChannelBecomesZeroAt16Bits) {
  ParamValue color = TestColor();
  // NaN fails every ordered comparison, so it can slip through a plain clamp, and converting it to
  // an integer is undefined. It needs handling of its own.
  color.float_color.red = std::numeric_limits<float>::quiet_NaN();
  host_->params().SetValue(kParamColor, color);
  EXPECT_EQ(Read16().red, 0);
}

TEST_F(ColorReaders, MissingSuiteThrows516AfterCheckingTheParameterIn) {
  host_->settings().withheld_suites.insert("PF ColorParamSuite/1");
  // If nothing is thrown this stays PF_Err_NONE and the check after the handler fails.
  PF_Err thrown = PF_Err_NONE;
  try {
    Read16();
  } catch (PF_Err code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  // A single checkout shows that a missing suite, unlike a failed call, does not fall back to the
  // 8-bit path.
  EXPECT_EQ(host_->counters().param_checkouts, 1);
  EXPECT_EQ(host_->counters().param_checkins, 1);
}

TEST(Readers, FixedPointIntAndColor8) {
  auto host = MakeSetUpHost();
  host->params().SetValue(kParamDirection, {.fixed = -(90 << 16) - 0x8000});  // -90.5 degrees
  // The extra 1 is the smallest 16.16 step, 1/65536, so a conversion that drops low bits fails.
  // Such values are exact in a double, which allows comparison by equality.
  host->params().SetValue(kParamCenter, {.x = (100 << 16) + 1, .y = -(3 << 16)});
  host->params().SetValue(kParamTransferMode, {.integer = kTransferScreen});
  host->params().SetValue(kParamColor, {.color = {9, 1, 2, 3}});
  CommandInProgress command(*host);
  EXPECT_EQ(ReadFixed(command.in_data(), kParamDirection, 0, 1000, 24000), -90.5);
  const PointValue center = ReadPoint(command.in_data(), kParamCenter, 0, 1000, 24000);
  EXPECT_EQ(center.x, 100.0 + 1.0 / 65536.0);
  EXPECT_EQ(center.y, -3.0);
  // Popup values count from 1, so Screen, the fourth choice, reads as 4.
  EXPECT_EQ(ReadInt(command.in_data(), kParamTransferMode, 0, 1000, 24000), 4);
  const PF_Pixel8 color = ReadColor8(command.in_data(), kParamColor, 0, 1000, 24000);
  EXPECT_EQ(color.alpha, 255);
  EXPECT_EQ(color.red, 1);
  EXPECT_EQ(color.green, 2);
  EXPECT_EQ(color.blue, 3);
  // Four reads, one checkout each, and each checked in again.
  EXPECT_EQ(host->counters().param_checkouts, 4);
  EXPECT_EQ(host->counters().param_checkins, 4);
}

TEST(Readers, ValueAtTheGivenTimeNotTheCommandsTime) {
  auto host = MakeSetUpHost();
  host->params().AddKeyframe(kParamRadius, 0.0, {.fixed = 10 << 16});
  host->params().AddKeyframe(kParamRadius, 1.0, {.fixed = 20 << 16});
  // The command itself is at time 0, where the radius is 10. Reading 15, halfway from 10 to 20,
  // proves that the time passed to the reader is used.
  CommandInProgress command(*host, 0);
  // 12000 ticks of 1/24000 s: half a second.
  EXPECT_EQ(ReadFixed(command.in_data(), kParamRadius, 12000, 1000, 24000), 15.0);
}

TEST(Readers, FailedCheckoutReadsAClearedRecordAndStillChecksIn) {
  auto host = MakeSetUpHost();
  // A non-zero stored value, so that the 0.0 below can only come from the cleared record.
  host->params().SetValue(kParamRadius, {.fixed = 7 << 16});
  host->settings().faults.Set(standalone::HostCallback::kCheckoutParam, {.fail_at = 1});
  CommandInProgress command(*host);
  EXPECT_EQ(ReadFixed(command.in_data(), kParamRadius, 0, 1000, 24000), 0.0);
  // The check-in is expected even though the checkout failed.
  EXPECT_EQ(host->counters().param_checkins, 1);
}

}  // namespace
}  // namespace lumivane::test
