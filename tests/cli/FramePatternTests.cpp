#include "cli/FramePattern.h"

#include <gtest/gtest.h>

#include "CliErrorOf.h"
#include "cli/CliError.h"

namespace lumivane::cli {
namespace {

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

TEST(FramePattern, TwoRunsAreAmbiguous) {
  EXPECT_THROW(FramePattern::Find("rays.##.##.png"), CliError);
  EXPECT_THROW(FramePattern::Find("#a#.png"), CliError);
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
    const std::string message = testing::CliErrorOf([&] { ParseFrameRange(c.text); });
    EXPECT_TRUE(testing::Contains(message, "bad frame range")) << message;
    EXPECT_TRUE(testing::Contains(message, c.message)) << c.text << ": " << message;
  }
}

}  // namespace
}  // namespace lumivane::cli
