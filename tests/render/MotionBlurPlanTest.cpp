// The sub-sample count from the squared travel, and the travel from centre movement and turn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/MotionBlurPlan.h"

namespace lumivane::test {
namespace {

double HostSqrt(double v) { return std::sqrt(v); }

struct CountCase {
  const char* name;
  float squared_travel;
  A_long want;
};

class BlurSampleCountOf : public ::testing::TestWithParam<CountCase> {};

TEST_P(BlurSampleCountOf, SquaredTravel) {
  EXPECT_EQ(BlurSampleCount(GetParam().squared_travel, HostSqrt), GetParam().want);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Worked out with single-precision steps: m = travel * 0.71f, 42 when m > 1681, else
// floor(float(sqrt(m))) + 1.
INSTANTIATE_TEST_SUITE_P(Counts, BlurSampleCountOf,
                         ::testing::Values(CountCase{"Still", 0.0f, 1},
                                           CountCase{"JustUnderOne", 1.4f, 1},  // m = 0.994
                                           CountCase{"JustOverOne", 1.41f, 2},  // m = 1.0011
                                           // 12.676055908203125 * 0.71f is 8.999999 in single precision (count 3); the
                                           // same product in double rounds to 9.0 (count 4).
                                           CountCase{"WeightInSinglePrecision", 12.676055908203125f, 3},
                                           CountCase{"SquareRootThree", 12.676057f, 4},  // m = 9.0, s = 3
                                           // m exactly 1681 is not above the threshold: sqrt gives 41, count 42.
                                           CountCase{"AtTheThreshold", 2367.605712890625f, 42},
                                           CountCase{"JustUnderTheThreshold", 2367.60546875f, 42},  // s rounds to 41.0
                                           CountCase{"AboveTheThreshold", 1.0e9f, 42}, CountCase{"Infinite", kInf, 42},
                                           CountCase{"NaN", kNaN, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TravelCase {
  const char* name;
  float dx, dy;
  bool square;
  double start_direction, end_direction;
  float want;
};

class SquaredTravelOf : public ::testing::TestWithParam<TravelCase> {};

TEST_P(SquaredTravelOf, CentreAndTurn) {
  const TravelCase& c = GetParam();
  EXPECT_EQ(SquaredTravel(c.dx, c.dy, c.square, c.start_direction, c.end_direction), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Travels, SquaredTravelOf,
    ::testing::Values(TravelCase{"Centre", 3.0f, -4.0f, false, 0.0, 0.0, 25.0f},
                      TravelCase{"RoundIgnoresTheTurn", 0.0f, 0.0f, false, 0.0, 90.0, 0.0f},
                      TravelCase{"SquareTurn", 0.0f, 0.0f, true, 10.0, -20.0, 9.0f},  // 30^2 * 0.01
                      TravelCase{"CentreBeatsTurn", 3.0f, 4.0f, true, 0.0, 20.0, 25.0f},
                      TravelCase{"TurnBeatsCentre", 3.0f, 4.0f, true, 0.0, 60.0, 36.0f},
                      // The turn is squared and weighted in double, then rounded once: 49 * 0.01 gives
                      // 0x1.f5c29p-2, where a float product would give 0x1.f5c28ep-2; and 0.1^2 * 0.01
                      // gives 0x1.a36e2ep-14, where float steps throughout would give 0x1.a36e30p-14.
                      TravelCase{"TurnInDouble", 0.0f, 0.0f, true, 0.0, 7.0, 0x1.f5c29p-2f},
                      TravelCase{"SmallTurnInDouble", 0.0f, 0.0f, true, 0.0, 0.1, 0x1.a36e2ep-14f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
