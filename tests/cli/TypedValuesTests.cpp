// Control values as users type them, through the built command: a centre in percent of the layer,
// float colours at every depth, keyframes at frame numbers, and what `params` and `--help` say.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

// A 40 x 30 straight-alpha PNG with structure in every channel.
class TypedValues : public ::testing::Test {
 protected:
  void SetUp() override {
    RawImage layer{40, 30, 4, {}};
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        layer.samples.insert(layer.samples.end(),
                             {float(x * 6), float(y * 8), float((x * y) % 256), float(x % 3 == 0 ? 255 : 40 + y * 7)});
      }
    }
    input_ = folder_.File("layer.png");
    WriteRawImage(input_, layer, SampleType::kUint8, true);
  }

  // The samples of the render with the flags, or none when it failed.
  std::vector<float> Render(const std::vector<std::string>& flags, const std::string& name = "") {
    const std::string output = folder_.File(name.empty() ? "out" + std::to_string(count_++) + ".png" : name);
    std::vector<std::string> args = {"render", input_, "-o", output, "--quiet", "--set", "radius=300"};
    args.insert(args.end(), flags.begin(), flags.end());
    const RunResult run = RunLumivane(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string written = name.empty() ? output : folder_.File(name.substr(0, name.find('#')) + "1002.png");
    return run.exit_code == 0 ? ReadRawImage(written).samples : std::vector<float>{};
  }

  ScratchFolder folder_;
  std::string input_;
  int count_ = 0;
};

TEST_F(TypedValues, CenterInPercentOfTheLayer) {
  const std::vector<float> pixels = Render({"--set", "center=20,15"});
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(Render({"--set", "center=50%,50%"}), pixels);
  EXPECT_EQ(Render({"--set", "center=20,50%"}), pixels);
  EXPECT_NE(Render({"--set", "center=25%,25%"}), pixels);
}

TEST_F(TypedValues, FloatColoursAtEveryDepth) {
  const std::vector<std::string> fixed = {"--set", "color-from-source=off", "--set", "transfer-mode=none"};
  const auto with = [&](std::vector<std::string> flags) {
    flags.insert(flags.begin(), fixed.begin(), fixed.end());
    return flags;
  };
  // At 8 bits a float colour is its rounded 8-bit colour: 0.5 x 255 = 127.5 -> 128 = 0x80.
  const std::vector<float> eight = Render(with({"--set", "color=1.0,0.5,0.0"}));
  ASSERT_FALSE(eight.empty());
  EXPECT_EQ(Render(with({"--set", "color=#FF8000"})), eight);
  EXPECT_EQ(eight[0], 255.0f);
  EXPECT_EQ(eight[1], 128.0f);
  EXPECT_EQ(eight[2], 0.0f);
  // At 16 bits the float colour itself: 0.5 is 16384 of 32768, written as 32768 of 65535.
  const std::vector<float> sixteen = Render(with({"--depth", "16", "--set", "color=1.0,0.5,0.0"}));
  ASSERT_FALSE(sixteen.empty());
  for (std::size_t p = 0; p < sixteen.size(); p += 4) {
    ASSERT_EQ(sixteen[p], 65535.0f) << p / 4;
    ASSERT_EQ(sixteen[p + 1], 32768.0f) << p / 4;
    ASSERT_EQ(sixteen[p + 2], 0.0f) << p / 4;
  }
}

TEST_F(TypedValues, KeyframesAtFrameNumbers) {
  // Frame 1002 lies halfway between keys at frames 1001 and 1003.
  const std::vector<float> halfway = Render({"--set", "center=20,15"});
  ASSERT_FALSE(halfway.empty());
  EXPECT_EQ(
      Render({"--set", "center@1001f=10,10", "--set", "center@1003f=30,20", "--frames", "1002-1002"}, "keyed.####.png"),
      halfway);
  // The same keys in seconds at 24 frames a second.
  EXPECT_EQ(Render({"--set", "center@41.7083333333333333=10,10", "--set", "center@1003f=30,20", "--time", "41.75"}),
            halfway);
}

TEST(ControlHelp, ParamsSaysWhatEachControlDoesAndItsUnit) {
  const RunResult run = RunLumivane({"params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  const std::size_t what = line.find("what it does");
  ASSERT_NE(what, std::string::npos) << line;
  int controls = 0;
  while (std::getline(lines, line)) {
    ++controls;
    EXPECT_GT(line.size(), what + 20) << "no description in: " << line;
  }
  EXPECT_EQ(controls, 10);
  for (const char* part : {"Intensity/100", "in percent of the radius", "diagonal", "in degrees", "X%,Y%", "25%,25%",
                           "#RRGGBB | R,G,B 0-255 | r,g,b 0.0-1.0", "floats with a decimal point"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << " in\n" << run.out;
  }
}

TEST(ControlHelp, RenderHelpSaysOneSettingPerSetAndTheValueForms) {
  const RunResult run = RunLumivane({"render", "--help"});
  ASSERT_EQ(run.exit_code, 0);
  for (const char* part :
       {"One control per flag", "NAME@FRAMEf=VALUE", "X%,Y%", "r,g,b floats 0.0-1.0 written with a decimal point"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << " in\n" << run.out;
  }
}

}  // namespace
}  // namespace lumivane::test
