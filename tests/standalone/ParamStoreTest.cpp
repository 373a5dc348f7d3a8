// The host's parameter list, filled by the effect's own registration.
#include <stdexcept>
#include <string>

#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

using standalone::ParamStore;
using standalone::ParamValue;

// Each test gets its own host whose parameters the effect has already registered. store() refers
// into host_, so keys and values set in one test do not reach the next.
class ParamStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { host_ = MakeSetUpHost(); }
  ParamStore& store() { return host_->params(); }
  std::unique_ptr<Host> host_;
};

TEST_F(ParamStoreTest, LinearBetweenKeysAndHeldOutside) {
  store().AddKeyframe(kParamIntensity, 1.0, {.fixed = 100 << 16});
  store().AddKeyframe(kParamIntensity, 3.0, {.fixed = 200 << 16});
  struct Case {
    double seconds;
    PF_Fixed expected;
  };
  // 1.5 s is a quarter of the way from 1 to 3, so 100 + 0.25 * 100 = 125. Before the first and
  // after the last key the nearest key's value holds.
  for (const Case& c : {Case{0.0, 100 << 16}, Case{1.0, 100 << 16}, Case{1.5, 125 << 16}, Case{2.0, 150 << 16},
                        Case{3.0, 200 << 16}, Case{9.0, 200 << 16}}) {
    EXPECT_EQ(store().ValueAt(kParamIntensity, c.seconds).fixed, c.expected) << c.seconds << " s";
  }
}

TEST_F(ParamStoreTest, PointPerCoordinateColourPerChannelPopupHoldsEarlierKey) {
  store().AddKeyframe(kParamCenter, 0.0, {.x = 0, .y = 100 << 16});
  store().AddKeyframe(kParamCenter, 2.0, {.x = 40 << 16, .y = 0});
  ParamValue black;
  black.color = {255, 0, 0, 0};
  ParamValue grey;
  grey.color = {255, 200, 100, 50};
  store().AddKeyframe(kParamColor, 0.0, black);
  store().AddKeyframe(kParamColor, 2.0, grey);
  store().AddKeyframe(kParamTransferMode, 0.0, {.integer = kTransferNone});
  store().AddKeyframe(kParamTransferMode, 2.0, {.integer = kTransferScreen});

  // 0.5 s is a quarter of the way to 2: x is 40 / 4 = 10, y is 100 * 0.75 = 75, and red is 200 / 4
  // = 50.
  const ParamValue center = store().ValueAt(kParamCenter, 0.5);
  EXPECT_EQ(center.x, 10 << 16);
  EXPECT_EQ(center.y, 75 << 16);
  const PF_Pixel8 color = store().ValueAt(kParamColor, 0.5).color;
  EXPECT_EQ(color.alpha, 255);
  EXPECT_EQ(color.red, 50);
  EXPECT_EQ(color.green, 25);
  EXPECT_EQ(color.blue, 13);  // 12.5 rounds to 13
  // A popup choice has no values in between, so the earlier key holds until the exact time of the
  // next.
  EXPECT_EQ(store().ValueAt(kParamTransferMode, 1.999).integer, kTransferNone);
  EXPECT_EQ(store().ValueAt(kParamTransferMode, 2.0).integer, kTransferScreen);
}

struct RefusedValue {
  const char* name;
  PF_ParamIndex index;
  ParamValue value;
  const char* message_part;
};

class ParamStoreRefusal : public ParamStoreTest, public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(ParamStoreRefusal, ValueOutsideTheValidRangeNamesParameterAndRange) {
  // Both ways of storing a value must apply the same check, or a keyframe could bring in what
  // SetValue refuses.
  for (bool as_keyframe : {false, true}) {
    try {
      if (as_keyframe) {
        store().AddKeyframe(GetParam().index, 1.0, GetParam().value);
      } else {
        store().SetValue(GetParam().index, GetParam().value);
      }
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos) << error.what();
    }
  }
}

// Popup choices start at 1, so 0 and 5 are the nearest values outside 1 to 4; the Intensity cases
// go one step of 1/65536 past either end.
INSTANTIATE_TEST_SUITE_P(
    Values, ParamStoreRefusal,
    ::testing::Values(
        // The value as the shortest decimal that stands for it: -1/65536 is -0.00002 to five places.
        RefusedValue{"IntensityBelow",
                     kParamIntensity,
                     {.fixed = -1},
                     "Intensity: -0.00002 is outside the valid range 0 to 10000"},
        RefusedValue{"IntensityAbove", kParamIntensity, {.fixed = (10000 << 16) + 1}, "10000.00002 is outside"},
        RefusedValue{"SoftnessAbove", kParamWarpSoftness, {.fixed = 401 << 16}, "Warp Softness: 401 is outside"},
        RefusedValue{"TransferModeZero", kParamTransferMode, {.integer = 0}, "Transfer Mode: choice 0"},
        RefusedValue{"TransferModeFive", kParamTransferMode, {.integer = 5}, "range 1 to 4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamStoreTest, AcceptsTheEndsOfTheRange) {
  store().SetValue(kParamIntensity, {.fixed = 10000 << 16});
  store().AddKeyframe(kParamWarpSoftness, 0.0, {.fixed = 0});
  store().SetValue(kParamTransferMode, {.integer = 4});
  EXPECT_EQ(store().ValueAt(kParamIntensity, 0.0).fixed, 10000 << 16);
}

TEST_F(ParamStoreTest, ConstantParametersRefuseKeyframes) {
  for (PF_ParamIndex index : {kParamShape, kParamColorFromSource}) {
    try {
      store().AddKeyframe(index, 0.0, {.integer = 1});
      ADD_FAILURE() << "keyframe accepted on index " << index;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("cannot vary in time"), std::string::npos) << error.what();
    }
    // Asks the same question without adding a key, and throws the same type.
    EXPECT_THROW(store().CheckKeyframesAllowed(index), std::invalid_argument) << index;
  }
  EXPECT_NO_THROW(store().CheckKeyframesAllowed(kParamIntensity));
  // Only keyframes are refused; a single value for the whole time is accepted.
  EXPECT_NO_THROW(store().SetValue(kParamShape, {.integer = kShapeSquare}));
}

TEST_F(ParamStoreTest, PointDefaultIsPercentOfLayerInTheDownsampledGrid) {
  PF_ParamDef def;
  // The default is 25 percent of the layer: 1920 and 1080 give 480 and 270.
  store().FillDefinition(kParamCenter, 0.0, 1920, 1080, {1, 1}, {1, 1}, &def);
  EXPECT_EQ(def.u.td.x_value, 480 << 16);
  EXPECT_EQ(def.u.td.y_value, 270 << 16);
  // The scales are fractions: 480 / 2 = 240 and 270 / 4 = 67.5, which is (135 << 16) / 2.
  store().FillDefinition(kParamCenter, 0.0, 1920, 1080, {1, 2}, {1, 4}, &def);
  EXPECT_EQ(def.u.td.x_value, 240 << 16);
  EXPECT_EQ(def.u.td.y_value, (135 << 16) / 2);

  // Resolving fixes the value at 25 percent of 1000 x 600, that is 250 and 150, so the 1920 x 1080
  // passed afterwards changes nothing.
  store().ResolvePointDefaults(1000, 600);
  EXPECT_EQ(store().ValueAt(kParamCenter, 0.0).x, 250 << 16);
  store().FillDefinition(kParamCenter, 0.0, 1920, 1080, {1, 1}, {1, 1}, &def);
  EXPECT_EQ(def.u.td.y_value, 150 << 16) << "resolved once, the default no longer follows the layer";
}

TEST_F(ParamStoreTest, CopiesKeepTheirOwnLabels) {
  const ParamStore copy = store();
  // Clearing the original before reading the copy exposes labels that still point into the
  // original's storage; the copy needs its own strings.
  store().Clear();
  const PF_ParamDef& shape = copy.at(kParamShape).definition;
  EXPECT_STREQ(shape.u.pd.namesptr, "Round|Square");
  EXPECT_STREQ(copy.at(kParamColorFromSource).definition.u.bd.u.nameptr, "Color from Source");
}

TEST_F(ParamStoreTest, FindByNameOrLabel) {
  struct Case {
    const char* name;
    int index;
  };
  // Case is ignored, and a space, an underscore and a hyphen count as the same. Round is a popup
  // choice, not a parameter, so it gives -1 like the empty and the unknown name.
  for (const Case& c : {Case{"Intensity", 1}, Case{"warp softness", 4}, Case{"WARP_SOFTNESS", 4},
                        Case{"color-from-source", 7}, Case{"Allow Brightening", 8}, Case{"Color", 9},
                        Case{"transfer_mode", 10}, Case{"Round", -1}, Case{"", -1}, Case{"Colour", -1}}) {
    EXPECT_EQ(store().Find(c.name), c.index) << c.name;
  }
}

}  // namespace
}  // namespace lumivane::test
