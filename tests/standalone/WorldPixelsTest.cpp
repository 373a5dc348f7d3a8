// The host's conversion of a normalised channel back to 8 and 16 bits: v * max rounded half up,
// clamped to [0, max], NaN to 0. The scalar and SSE2 variants side by side, in one build: each
// against values worked by hand, and against each other around every rounding step and on
// random bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "standalone/compositing/WorldPixels.h"

namespace lumivane::test {
using namespace standalone;
namespace {

using Traits8 = ChannelTraits<PF_Pixel8>;
using Traits16 = ChannelTraits<PF_Pixel16>;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The products below are exact in single precision, or (127 / 255) far from a step.
struct FromNormalCase {
  float value;
  int eight;    // of 255
  int sixteen;  // of 32768
};
const FromNormalCase kFromNormalCases[] = {
    {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    {-kInf, 0, 0},
    {-1.0f, 0, 0},
    {-0.0f, 0, 0},
    {0.0f, 0, 0},
    {1.0f / 1024, 0, 32},        // 0.249 + 0.5 truncates to 0; 32 + 0.5 to 32
    {3.0f / 256, 3, 384},        // 2.988 + 0.5 = 3.488
    {0.25f, 64, 8192},           // 63.75 + 0.5 = 64.25; 8192.5
    {0.5f, 128, 16384},          // 127.5 + 0.5 = 128 exactly: half rounds up
    {127.0f / 255, 127, 16320},  // 127 + 0.5; 16319.87 + 0.5 = 16320.37
    {1.0f, 255, 32768},
    {1.5f, 255, 32768},
    {1e30f, 255, 32768},
    {std::numeric_limits<float>::max(), 255, 32768},  // the product overflows to infinity
    {kInf, 255, 32768},
};

TEST(ChannelFromNormal, EachVariantRoundsHalfUpAndClamps) {
  for (const FromNormalCase& c : kFromNormalCases) {
    const std::string what = "value " + std::to_string(c.value);
    EXPECT_EQ(Traits8::FromNormalScalar(c.value), c.eight) << what << " (scalar)";
    EXPECT_EQ(Traits16::FromNormalScalar(c.value), c.sixteen) << what << " (scalar)";
#if LUMIVANE_HOST_SSE2
    EXPECT_EQ(Traits8::FromNormalSse2(c.value), c.eight) << what << " (sse2)";
    EXPECT_EQ(Traits16::FromNormalSse2(c.value), c.sixteen) << what << " (sse2)";
#endif
    EXPECT_EQ(Traits8::FromNormal(c.value), c.eight) << what << " (the build's choice)";
    EXPECT_EQ(Traits16::FromNormal(c.value), c.sixteen) << what << " (the build's choice)";
  }
}

template <class Traits>
void ExpectVariantsAgreeAroundEveryStep(int max) {
#if !LUMIVANE_HOST_SSE2
  (void)max;
  GTEST_SKIP() << "this build has no SSE2 (the scalar preset or another target): the scalar conversion is the only one";
#else
  // Around (k - 0.5) / max, where the result steps from k - 1 to k, a few floats either way.
  for (int k = 0; k <= max + 1; ++k) {
    float v = (static_cast<float>(k) - 0.5f) / static_cast<float>(max);
    for (int i = 0; i < 4; ++i) v = std::nextafter(v, -kInf);
    for (int i = 0; i < 9; ++i, v = std::nextafter(v, kInf)) {
      ASSERT_EQ(Traits::FromNormalScalar(v), Traits::FromNormalSse2(v)) << "value " << v << " near step " << k;
    }
  }
  std::mt19937 random(2207);
  for (int n = 0; n < 200000; ++n) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    ASSERT_EQ(Traits::FromNormalScalar(v), Traits::FromNormalSse2(v)) << "bits " << std::bit_cast<std::uint32_t>(v);
  }
#endif
}

TEST(ChannelFromNormal, VariantsAgreeAroundEveryStepAndOnRandomBits8) {
  ExpectVariantsAgreeAroundEveryStep<Traits8>(255);
}
TEST(ChannelFromNormal, VariantsAgreeAroundEveryStepAndOnRandomBits16) {
  ExpectVariantsAgreeAroundEveryStep<Traits16>(32768);
}

}  // namespace
}  // namespace lumivane::test
