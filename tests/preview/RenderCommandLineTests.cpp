// The command line handed back: shell words a POSIX shell reads back unchanged, and only the
// options that differ from the command's defaults.
#include <gtest/gtest.h>

#include "cli/preview/RenderCommandLine.h"
#include "tests/support/TestFiles.h"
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

INSTANTIATE_TEST_SUITE_P(
    Words, ShellWords,
    ::testing::Values(WordCase{"radius=60", "radius=60"}, WordCase{"center@0.5=960.5,-20", "center@0.5=960.5,-20"},
                      WordCase{"color=#FF8000", "color=#FF8000"}, WordCase{"#start", "'#start'"},
                      WordCase{"/shots/plate one.png", "'/shots/plate one.png'"}, WordCase{"it's", "'it'\\''s'"},
                      WordCase{"$(reboot)", "'$(reboot)'"}, WordCase{"a;b|c&d", "'a;b|c&d'"},
                      WordCase{"*.png", "'*.png'"}, WordCase{"", "''"},
                      // UTF-8 text stays as it is, in quotes.
                      WordCase{"/plates/caf\xC3\xA9 \xF0\x9F\x8E\xAC.png",
                               "'/plates/caf\xC3\xA9 \xF0\x9F\x8E\xAC.png'"},
                      // A byte outside any UTF-8 character (Latin-1 e-acute), in octal.
                      WordCase{"/old/caf\xE9.png", "'/old/caf'$'\\351''.png'"}, WordCase{"\xFF\xFE", "$'\\377\\376'"},
                      // An overlong '/', a surrogate, a character cut short.
                      WordCase{"\xC0\xAF", "$'\\300\\257'"}, WordCase{"\xED\xA0\x80", "$'\\355\\240\\200'"},
                      WordCase{"a\xE2\x82", "'a'$'\\342\\202'"},
                      // Control characters too, so that the command is one visible line.
                      WordCase{"two\nlines", "'two'$'\\012''lines'"}),
    [](const ::testing::TestParamInfo<WordCase>& info) {
      const std::string given = info.param.given;
      return std::to_string(info.index) + "_" + (given.empty() ? "Empty" : TestName(given));
    });

// Every byte a file name may hold, alone and inside text, read back through a real shell: bash's
// printf prints each word exactly as the shell handed it over.
TEST(ShellWordsInBash, ReadBackByteForByte) {
  std::vector<std::string> arguments = {
      "it's", "\xE9'\xE9", "''", "a\\b", "$HOME", "`id`", "!x", "caf\xC3\xA9", "\xF4\x90\x80\x80", "\xF0\x8F\xBF\xBF"};
  for (int byte = 1; byte < 256; ++byte) {
    arguments.push_back(std::string(1, static_cast<char>(byte)));
    arguments.push_back("x" + std::string(1, static_cast<char>(byte)) + "y'z");
  }
  std::string script = "printf '%s\\0'";
  std::string expected;
  for (const std::string& argument : arguments) {
    script += " " + ShellWord(argument);
    expected += argument + '\0';
  }
  const RunResult run = RunProgram("bash", {"-c", script});
  if (run.exit_code == 127) GTEST_SKIP() << "skipped: bash is not installed";
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out == expected) << script;
}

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
