// The page's state as render options: defaults left out, keyframes at their frames' exact times,
// refusals keyed to the field they belong to.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/RenderSetup.h"
#include "cli/preview/PreviewState.h"
#include "host/MainEntry.h"
#include "standalone/Host.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::preview;
namespace {

using nlohmann::json;

// The host has to run both setups before its parameters exist. Points are then resolved against
// 200 x 100, the layer size OptionsFor passes as well, so a default of 25% becomes 50,25. Returned
// by value, as the host ends with this function.
standalone::ParamStore Defaults() {
  standalone::Host host(&MainEntry);
  host.GlobalSetup();
  host.ParamsSetup();
  host.params().ResolvePointDefaults(200, 100);
  return host.params();
}

// Parsing and conversion in one call, so a refusal from either step reaches the tests. The depth
// is fixed at 8 bits, which the colour case among the refused fields relies on.
RenderOptions OptionsFor(const json& state) {
  return RenderOptionsFor(ParsePreviewState(state), "in.png", Defaults(), standalone::PixelDepth::k8,
                          LayerSize{200, 100});
}

TEST(PreviewState, ValuesEqualToTheirDefaultsAreLeftOut) {
  // 25% of 200 x 100 is the centre's default; 40 the radius's; "Add" the transfer mode's.
  const RenderOptions options = OptionsFor({{"controls",
                                             {{"2", {{"value", "50,25"}}},
                                              {"3", {{"value", "40.0"}}},
                                              {"10", {{"value", "ADD"}}},
                                              {"1", {{"value", "100.5"}}}}}});
  // "40.0" and "ADD" are dropped although they are not spelled like the defaults, so the
  // comparison goes by value and ignores case. Only 100.5 differs from its default.
  EXPECT_EQ(options.settings, std::vector<std::string>{"intensity=100.5"});
  EXPECT_FALSE(options.time.has_value());
  EXPECT_EQ(options.output, "preview.png");
}

// The layer is 200 x 100: 25% of it both ways is the centre's default, 50% is not.
TEST(PreviewState, CentreInPercentIsTakenOfTheLayer) {
  EXPECT_TRUE(OptionsFor({{"controls", {{"2", {{"value", "25%,25%"}}}}}}).settings.empty());
  // The setting keeps the percentages as written instead of turning them into the pixels 100,50.
  EXPECT_EQ(OptionsFor({{"controls", {{"2", {{"value", "50%,50%"}}}}}}).settings,
            std::vector<std::string>{"center=50%,50%"});
}

struct FrameCase {
  const char* fps;
  std::int64_t frame;
  A_long ticks;  // frame x time_step at that rate's time base
};

class FrameTimes : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTimes, ReadBackAsTheFramesOwnTicks) {
  const FrameCase& c = GetParam();
  // The same frame serves as the current time and as the only key of control 3, so both times must
  // come out equal.
  const RenderOptions options = OptionsFor(
      {{"frame", c.frame}, {"fps", c.fps}, {"controls", {{"3", {{"keys", {{{"frame", c.frame}, {"value", "60"}}}}}}}}});
  ASSERT_TRUE(options.time.has_value());
  // The time in seconds has to land on the exact tick again: frame 86399 at 29.97 is 86399 x 1001
  // = 86485399 ticks, with no tolerance.
  EXPECT_EQ(TicksAt(*options.time, HostSettingsFor(options)), c.ticks);
  // The key's time, as text, reads back as the same number.
  ASSERT_EQ(options.settings.size(), 1u);
  const std::string setting = options.settings[0];
  // A keyed setting reads name@seconds=value. stod starts after the '@' and stops at the '=', so
  // frame 12 at 24 fps gives 0.5.
  const double seconds = std::stod(setting.substr(setting.find('@') + 1));
  // Compared exactly on purpose: a time written with too few digits would read back as a
  // neighbouring number and fail here.
  EXPECT_EQ(seconds, *options.time) << setting;
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameTimes,
                         ::testing::Values(FrameCase{"24", 12, 12 * 1000}, FrameCase{"24", 1001, 1001 * 1000},
                                           FrameCase{"25", 7, 7 * 1000}, FrameCase{"29.97", 1, 1001},
                                           FrameCase{"29.97", 86399, 86399 * 1001},
                                           FrameCase{"23.976", 1001, 1001 * 1001}, FrameCase{"60", 3, 3 * 1000}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           // Rates repeat in the list, so the name needs the frame as well: gtest
                           // requires each name in a suite to be unique.
                           return "Frame" + std::to_string(info.param.frame) + "At" + TestName(info.param.fps) + "fps";
                         });

struct FieldCase {
  const char* name;
  json state;
  // "control:N" when a known control's value or keys are refused, the top-level key for its own
  // value, and "state" when the control index is unknown or not a number, or the whole state is no
  // object.
  const char* field;
};

class RefusedFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RefusedFields, NameTheirField) {
  try {
    // The result is dropped because only the throw counts. FAIL is reached when nothing was
    // thrown; an exception of another type passes the catch and gtest reports it as a failure.
    OptionsFor(GetParam().state);
    FAIL() << "accepted " << GetParam().state.dump();
  } catch (const FieldError& error) {
    EXPECT_EQ(error.field(), GetParam().field) << error.what();
  }
}

// Each state holds a single fault, so the expected field does not depend on the order in which
// fields are checked.
INSTANTIATE_TEST_SUITE_P(
    States, RefusedFields,
    ::testing::Values(
        FieldCase{"SliderOutOfRange", {{"controls", {{"4", {{"value", "401"}}}}}}, "control:4"},
        FieldCase{"FloatColourBeyondOneAt8Bit", {{"controls", {{"9", {{"value", "1.5,0.5,0.5"}}}}}}, "control:9"},
        FieldCase{"ValueNotText", {{"controls", {{"3", {{"value", 60}}}}}}, "control:3"},
        FieldCase{"NoKeys", {{"controls", {{"3", {{"keys", json::array()}}}}}}, "control:3"},
        FieldCase{"UnknownIndex", {{"controls", {{"99", {{"value", "1"}}}}}}, "state"},
        FieldCase{"IndexNotANumber", {{"controls", {{"radius", {{"value", "1"}}}}}}, "state"},
        FieldCase{"FrameNotWhole", {{"frame", 1.5}}, "frame"}, FieldCase{"FpsNotText", {{"fps", 24}}, "fps"},
        FieldCase{"FpsMalformed", {{"fps", "24fps"}}, "fps"},
        FieldCase{"PhaseOutOfRange", {{"shutter_phase", "400"}}, "shutter_phase"},
        FieldCase{"DepthTwelve", {{"depth", 12}}, "depth"},
        FieldCase{"QualityUnknown", {{"quality", "good"}}, "quality"},
        FieldCase{"StateNotAnObject", json::array(), "state"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
