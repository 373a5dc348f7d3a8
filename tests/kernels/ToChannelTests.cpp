// Conversion of a computed value to a channel of each depth: clamped, truncated, NaN to 0; float kept.
// And back: a sampled alpha as a float is the channel value itself, float(n).
#include <gtest/gtest.h>

#include <cmath>

#include "kernels/DepthTraits.h"
#include "tests/kernels/NonFiniteInputs.h"

namespace lumivane::test {
namespace {

struct ChannelCase {
  float value;
  int expected8;
  int expected16;
};

const ChannelCase kChannelCases[] = {
    {0.0f, 0, 0},
    {-0.0f, 0, 0},
    {-3.0f, 0, 0},
    {-kInf, 0, 0},
    {kNaN, 0, 0},
    {0.999f, 0, 0},
    {1.0f, 1, 1},
    {254.9f, 254, 254},
    {255.0f, 255, 255},
    {255.5f, 255, 255},
    {32767.99f, 255, 32767},
    {32768.0f, 255, 32768},
    {40000.0f, 255, 32768},
    {1.0e30f, 255, 32768},
    {kInf, 255, 32768},
};

TEST(ToChannel, IntegerDepthsClampAndTruncate) {
  for (const ChannelCase& c : kChannelCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.expected8, int{Depth8::ToChannel(c.value)});
    EXPECT_EQ(c.expected16, int{Depth16::ToChannel(c.value)});
  }
}

TEST(ToChannel, FloatDepthStoresAsComputed) {
  for (float v : {0.0f, -0.5f, 0.25f, 3.5f, 1.0e30f, kInf}) {
    EXPECT_EQ(v, DepthFloat::ToChannel(v));
  }
  EXPECT_TRUE(std::isnan(DepthFloat::ToChannel(kNaN)));
}

// 8-bit alphas come from a table: every entry, against the conversion of the integer.
TEST(SampledAlpha, IsTheChannelValueAsAFloat) {
  for (int c = 0; c <= 255; ++c) {
    PF_Pixel8 s{};
    s.alpha = static_cast<A_u_char>(c);
    s.red = 255;  // the colour must not reach the alpha
    EXPECT_EQ(static_cast<float>(c), Depth8::SampledAlpha(s)) << c;
  }
  for (int c : {0, 1, 16384, 32767, 32768, 65535}) {  // 16-bit, beyond full scale included
    PF_Pixel16 s{};
    s.alpha = static_cast<A_u_short>(c);
    s.red = 65535;
    EXPECT_EQ(static_cast<float>(c), Depth16::SampledAlpha(s)) << c;
  }
  const PF_PixelFloat s{-0.25f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(-0.25f, DepthFloat::SampledAlpha(s));
}

}  // namespace
}  // namespace lumivane::test
