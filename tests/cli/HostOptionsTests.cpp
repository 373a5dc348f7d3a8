/*
 * Checks that option values turn into the host's number types exactly, and that values outside the
 * permitted limits raise CliError instead of being clamped.
 */
#include <gtest/gtest.h>

#include "cli/CliError.h"
#include "cli/HostOptions.h"
#include "tests/support/CliErrorOf.h"

namespace lumivane::test {
using namespace cli;
namespace {

// A whole frame is 65536 and 360 degrees, so 1 degree gives 65536 / 360 = 182.04, rounded to 182.
// The last two cases straddle 180 / 65536 degrees, half a unit, and single precision would merge
// them.
TEST(ShutterDegrees, BecomeRoundedFractionsOfAFrame) {
  struct Case {
    double degrees;
    PF_Fixed fraction;
  } const cases[] = {
      {0, 0},
      {180, 32768},
      {360, 65536},
      {720, 131072},
      {45, 8192},
      {1, 182},     // 182.04
      {0.5, 91},    // 91.02
      {2.75, 501},  // 500.62
      {-90, -16384},
      {-1, -182},
      {0.0027465820312, 0},  // 0.49999: below a half
      {0.0027465820313, 1},  // 0.50000001: above a half
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameFractionFromDegrees(c.degrees, -360, 720, "--shutter-angle"), c.fraction) << c.degrees;
  }
}

// The limits come from the caller: -1 is refused here with a lower limit of 0, but accepted above
// with -360.
TEST(ShutterDegrees, OutsideTheRangeIsRefused) {
  EXPECT_THROW(FrameFractionFromDegrees(720.5, 0, 720, "--shutter-angle"), CliError);
  EXPECT_THROW(FrameFractionFromDegrees(-1, 0, 720, "--shutter-angle"), CliError);
  EXPECT_EQ(CliErrorOf([] { FrameFractionFromDegrees(-400, -360, 360, "--shutter-phase"); }),
            "--shutter-phase -400 is outside the range -360 to 360 degrees");
}

TEST(PixelAspect, WidthOverHeight) {
  struct Case {
    const char* text;
    A_long num;
    A_u_long den;
  } const cases[] = {{"1/1", 1, 1}, {"10/11", 10, 11}, {"2", 2, 1}, {" 40 / 33 ", 40, 33}};
  for (const Case& c : cases) {
    const PF_RationalScale scale = ParsePixelAspect(c.text);
    EXPECT_EQ(scale.num, c.num) << c.text;
    EXPECT_EQ(scale.den, c.den) << c.text;
  }
  // 4294967296 is 2^32, which a 32-bit field would wrap to 0.
  for (const char* bad : {"0/1", "1/0", "-1/2", "1.5/1", "a/b", "", "3/", "4294967296/1"}) {
    EXPECT_THROW(ParsePixelAspect(bad), CliError) << bad;
  }
}

TEST(FrameRate, PositiveAndAtMostAThousand) {
  EXPECT_EQ(CheckFrameRate(23.976), 23.976);
  EXPECT_EQ(CheckFrameRate(1000), 1000);
  for (double bad : {0.0, -24.0, 1000.5}) EXPECT_THROW(CheckFrameRate(bad), CliError) << bad;
}

}  // namespace
}  // namespace lumivane::test
