// The command line handed back: shell words a POSIX shell reads back unchanged, and only the
// options that differ from the command's defaults.
#include <gtest/gtest.h>

#include "cli/preview/RenderCommandLine.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::preview;
namespace {

struct WordCase {
  const char* given;
  const char* word;
};

class ShellWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(ShellWords, QuotedOnlyWhereTheShellWouldChangeIt) { EXPECT_EQ(ShellWord(GetParam().given), GetParam().word); }

INSTANTIATE_TEST_SUITE_P(Words, ShellWords,
                         ::testing::Values(WordCase{"radius=60", "radius=60"},
                                           WordCase{"center@0.5=960.5,-20", "center@0.5=960.5,-20"},
                                           WordCase{"color=#FF8000", "color=#FF8000"}, WordCase{"#start", "'#start'"},
                                           WordCase{"/shots/plate one.png", "'/shots/plate one.png'"},
                                           WordCase{"it's", "'it'\\''s'"}, WordCase{"$(reboot)", "'$(reboot)'"},
                                           WordCase{"a;b|c&d", "'a;b|c&d'"}, WordCase{"*.png", "'*.png'"},
                                           WordCase{"", "''"}),
                         [](const ::testing::TestParamInfo<WordCase>& info) {
                           const std::string given = info.param.given;
                           return std::to_string(info.index) + "_" + (given.empty() ? "Empty" : TestName(given));
                         });

TEST(RenderCommandLine, DefaultsLeaveOnlyTheOutput) {
  RenderOptions options;
  options.output = "preview.png";
  EXPECT_EQ(RenderCommandLine(options), "lumivane render -o preview.png");
}

TEST(RenderCommandLine, EveryOptionThatDiffersInTheOrderOfTheHelp) {
  RenderOptions options;
  options.input = "/shots/a b.exr";
  options.output = "preview.exr";
  options.depth = 32;
  options.settings = {"center@0=10,20", "center@0.5=30,40", "radius=60"};
  options.time = 0.25;
  options.fps = 29.97;
  options.shutter_angle = 180;
  options.shutter_phase = -90;
  options.quality = PF_Quality_LO;
  EXPECT_EQ(RenderCommandLine(options),
            "lumivane render '/shots/a b.exr' -o preview.exr --depth 32 --set center@0=10,20 --set center@0.5=30,40 "
            "--set radius=60 --time 0.25 --fps 29.97 --shutter-angle 180 --shutter-phase -90 --quality draft");
}

}  // namespace
}  // namespace lumivane::test
