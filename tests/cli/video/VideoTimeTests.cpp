// Frame times of videos in the host's time base and in stream ticks.
#include <gtest/gtest.h>

#include "cli/video/VideoTime.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::video;
namespace {

TEST(VideoTimeTest, HostTimeBaseIsTheRateScaledUntilTheStepHoldsAThousandTicks) {
  struct Case {
    AVRational rate;
    std::uint32_t scale;
    std::int32_t step;
  };
  const Case cases[] = {
      {{24000, 1001}, 24000, 1001},
      {{30000, 1001}, 30000, 1001},
      {{60000, 1001}, 60000, 1001},
      {{25, 1}, 25000, 1000},
      {{24, 1}, 24000, 1000},
      {{50, 2}, 25000, 1000},
      {{15, 7}, 2145, 1001},
      {{1, 1}, 1000, 1000},
      // A denominator beyond the step range: rounded to thousandths of a frame per second.
      {{1000000, 33333}, 30000, 1000},
  };
  for (const Case& c : cases) {
    const HostTimeBase base = HostTimeBaseFor(c.rate);
    EXPECT_EQ(base.time_scale, c.scale) << c.rate.num << "/" << c.rate.den;
    EXPECT_EQ(base.time_step, c.step) << c.rate.num << "/" << c.rate.den;
  }
}

TEST(VideoTimeTest, FrameTicksAreExactInTheStreamTimeBase) {
  // 29.97 fps in a 1/30000 clock: 1001 ticks a frame; in milliseconds, rounded to nearest.
  EXPECT_EQ(FrameTicks(7, {30000, 1001}, {1, 30000}), 7007);
  EXPECT_EQ(FrameTicks(3, {30000, 1001}, {1, 1000}), 100);  // 100.1 ms
  EXPECT_EQ(FrameTicks(1, {24000, 1001}, {1, 1000}), 42);   // 41.708 ms
  EXPECT_EQ(FormatRate({30000, 1001}), "29.97");
  EXPECT_EQ(FormatRate({24, 1}), "24");
}

}  // namespace
}  // namespace lumivane::test
