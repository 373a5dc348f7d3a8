/*
 * Pins the handling of numbered frame paths: a path goes in, and either a pattern comes back,
 * nothing does, or an error is raised. A found pattern is then asked for the path of one frame or
 * for the frames that exist in a folder. Refusals are checked by the text of the error, which
 * CliErrorOf hands over as a string. The closing tests cover the separate parser for first-to-last
 * ranges.
 */
#include <gtest/gtest.h>

#include "cli/CliError.h"
#include "cli/FramePattern.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

// The width is a minimum: %02d turns 123 into 123, while #### turns 7 into 0007.
TEST(FramePattern, RunOfHashesBecomesThePaddedNumber) {
  struct Case {
    const char* path;
    std::int64_t frame;
    const char* expected;
  } const cases[] = {
      {"rays.####.png", 7, "rays.0007.png"},
      {"rays.####.png", 0, "rays.0000.png"},
      {"rays.####.png", 12345, "rays.12345.png"},  // wider than the run: not cut
      {"out/a#b.tif", 12, "out/a12b.tif"},
      {"#.exr", 3, "3.exr"},
      {"dir.v2/shot_###", 42, "dir.v2/shot_042"},
      {"plate.%04d.exr", 7, "plate.0007.exr"},  // printf style, as farm tools write
      {"plate.%d.exr", 7, "plate.7.exr"},
      {"plate.%02d.exr", 123, "plate.123.exr"},
      {"100%.%03d.png", 5, "100%.005.png"},  // a '%' that starts no number is part of the name
  };
  for (const Case& c : cases) {
    const auto pattern = FramePattern::Find(c.path);
    ASSERT_TRUE(pattern.has_value()) << c.path;
    EXPECT_EQ(pattern->PathFor(c.frame), c.expected) << c.path;
  }
}

TEST(FramePattern, PlainNamesAndHashesInFoldersAreNoPattern) {
  for (const char* path : {"rays.png", "take#2/rays.png", "a/b/c.exr"}) {
    EXPECT_FALSE(FramePattern::Find(path).has_value()) << path;
  }
}

// The name rays.##.##.png holds two runs, though ## alone is one, and mixing the two styles counts
// as two as well.
TEST(FramePattern, TwoPlaceholdersOrSpacePaddingAreRefused) {
  for (const char* path : {"rays.##.##.png", "#a#.png", "rays.%04d.#.png", "a%d%d.png"}) {
    EXPECT_TRUE(Contains(CliErrorOf([&] { FramePattern::Find(path); }), "more than one")) << path;
  }
  EXPECT_TRUE(Contains(CliErrorOf([&] { FramePattern::Find("in.%4d.exr", "input"); }),
                       "input 'in.%4d.exr': the frame pattern '%4d' pads with spaces"));
}

TEST(FramePattern, FramesOnDiskAreTheFilesSpelledAsThePatternSpellsThem) {
  ScratchFolder folder;
  for (const char* name : {"p.0001.exr", "p.0002.exr", "p.0010.exr", "p.12345.exr", "p.003.exr", "p.00004.exr",
                           "p.0005.exr.tmp", "q.0006.exr", "p.000x.exr"}) {
    WriteBytes(folder.File(name), "");
  }
  // p.003 and p.00004 drop out because four-wide padding would spell them 0003 and 0004; 12345
  // stays because it outgrows the padding.
  const std::vector<std::int64_t> expected = {1, 2, 10, 12345};
  EXPECT_EQ(FramePattern::Find(folder.File("p.####.exr"))->FramesOnDisk(), expected);
  EXPECT_EQ(FramePattern::Find(folder.File("p.%04d.exr"))->FramesOnDisk(), expected);
  // Without padding frame 1 is spelled p.1.exr, so only the name with no leading zero matches.
  EXPECT_EQ(FramePattern::Find(folder.File("p.%d.exr"))->FramesOnDisk(), std::vector<std::int64_t>{12345});
}

TEST(FrameRange, Accepted) {
  struct Case {
    const char* text;
    std::int64_t first, last;
  } const cases[] = {{"1-10", 1, 10}, {"5", 5, 5}, {"0-0", 0, 0}, {" 3 - 4 ", 3, 4}, {"0-9999999", 0, 9999999}};
  for (const Case& c : cases) {
    const FrameRange range = ParseFrameRange(c.text);
    EXPECT_EQ(range.first, c.first) << c.text;
    EXPECT_EQ(range.last, c.last) << c.text;
  }
}

// The messages fit a split at the first hyphen: -3 leaves an empty first number, while 1--3 leaves
// -3 as the second, well formed but below 0.
TEST(FrameRange, Refused) {
  struct Case {
    const char* text;
    const char* message;
  } const cases[] = {
      {"10-2", "the first frame comes after the last"},
      {"-3", "malformed whole number"},
      {"1-", "malformed whole number"},
      {"a-b", "malformed whole number 'a'"},
      {"1.5-3", "malformed whole number"},
      {"1--3", "outside the range"},
      {"0-10000000", "outside the range 0 to 9999999"},
      {"", "malformed"},
  };
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] { ParseFrameRange(c.text); });
    EXPECT_TRUE(Contains(message, "bad frame range")) << message;
    EXPECT_TRUE(Contains(message, c.message)) << c.text << ": " << message;
  }
}

}  // namespace
}  // namespace lumivane::test
