// The scalar and SSE2 variants of the kernels' conversions, sums and stores, run on the same records,
// positions and samples: the output pixels, the results and every sampler call must agree bit for
// bit (a NaN channel only as a NaN). The cases reach what the variants do differently: alphas below 0, across full
// scale and far above it, NaN and infinite channels, brightened and fixed colours, 16-bit colour products above 2^16,
// and sample positions outside the int32 range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include "kernels/RayShapes.h"
#include "kernels/RaysBlurKernel.h"
#include "kernels/RaysKernel.h"
#include "tests/kernels/KernelTestSupport.h"

namespace lumivane::test {
namespace {

template <class Depth, KernelSimd simd>
PF_Err RunVariant(Family family, const RayKernelParams<Depth>& p, A_long x, A_long y, typename Depth::Pixel* out) {
  switch (family) {
    case Family::kRound:
      return RaysPixel<Depth, RoundShape, simd>(p, x, y, out);
    case Family::kSquare:
      return RaysPixel<Depth, SquareShape, simd>(p, x, y, out);
    case Family::kRoundBlur:
      return RaysBlurPixel<Depth, RoundShape, simd>(p, x, y, out);
    case Family::kSquareBlur:
      return RaysBlurPixel<Depth, SquareShape, simd>(p, x, y, out);
  }
  return PF_Err_NONE;
}

// Channel values a sampler may hand back: the ends of the range and random ones; float also gets
// values above 1, negative ones, infinities and NaN.
template <class Depth>
typename Depth::Pixel AnySample(std::mt19937& random) {
  using Channel = typename Depth::Channel;
  std::uniform_int_distribution<int> pick(0, 9);
  const auto channel = [&]() -> Channel {
    const int k = pick(random);
    if constexpr (std::is_same_v<Channel, float>) {
      constexpr float kSpecial[] = {0.0f,
                                    1.0f,
                                    0.5f,
                                    7.25f,
                                    -0.25f,
                                    std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
      return k < 7 ? kSpecial[k] : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    } else {
      if (k == 0) return 0;
      if (k == 1) return Depth::kMax;
      if (k == 2) return std::numeric_limits<Channel>::max();  // beyond full scale for 16-bit
      return static_cast<Channel>(std::uniform_int_distribution<int>(0, Depth::kMax)(random));
    }
  };
  return typename Depth::Pixel{channel(), channel(), channel(), channel()};
}

// Channel by channel, bit for bit; two NaNs count as equal whatever their sign and payload, which
// the language leaves open (the compiler may swap the operands of a sum or product, and x86 passes on
// the first operand's NaN).
template <class Pixel>
bool SameChannels(const Pixel& a, const Pixel& b) {
  const auto same = [](auto u, auto v) {
    if constexpr (std::is_floating_point_v<decltype(u)>) {
      if (std::isnan(u) && std::isnan(v)) return true;
    }
    return std::memcmp(&u, &v, sizeof u) == 0;
  };
  return same(a.alpha, b.alpha) && same(a.red, b.red) && same(a.green, b.green) && same(a.blue, b.blue);
}

template <class Depth>
void ExpectVariantsAgree() {
#if !LUMIVANE_KERNELS_HAVE_SSE2
  GTEST_SKIP() << "this target has no SSE2: the scalar kernels are the only variant";
#else
  using Pixel = typename Depth::Pixel;
  std::mt19937 random(1912);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int n = 0; n < 4000; ++n) {
    const Family family = kAllFamilies[n % 4];
    const bool blurred = family == Family::kRoundBlur || family == Family::kSquareBlur;
    KernelCall<Depth> call;
    RayKernelParams<Depth>& p = call.record;
    // Every fifth case puts the sample points far outside the int32 range of 16.16 positions.
    const float reach = n % 5 == 0 ? 1e6f : 40.0f;
    p.center_x = unit(random) * 20.0f;
    p.center_y = unit(random) * 20.0f;
    p.radius = unit(random) * reach;
    p.softness = 0.05f + unit(random) * 10.0f;
    p.intensity = unit(random) * 6.0f;  // ray alphas from 0 to well above full scale
    const float angle = unit(random) * 6.2831855f;
    call.SetRotation(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle));
    p.end_center_x = p.center_x + (unit(random) - 0.5f) * 30.0f;
    p.end_center_y = p.center_y + (unit(random) - 0.5f) * 30.0f;
    p.end_radius = p.radius * (0.5f + unit(random));
    p.end_softness = p.softness * (0.5f + unit(random));
    p.end_intensity = p.intensity * unit(random);
    p.blur_samples = 2 + n % 41;
    p.blur_step = 1.0f / static_cast<float>(p.blur_samples);
    p.color_from_source = static_cast<PF_Boolean>(coin(random));
    p.brighten_limit = coin(random) ? Depth::kMaxFloat : std::numeric_limits<float>::max();
    p.color = AnySample<Depth>(random);
    p.out_origin_x = n % 7 - 3;
    p.in_offset_x = static_cast<PF_Fixed>(n * 977);

    const int replies = blurred ? p.blur_samples : 1;
    call.sampler.replies.clear();
    for (int i = 0; i < replies; ++i) call.sampler.replies.push_back(AnySample<Depth>(random));
    call.sampler.codes.assign(static_cast<std::size_t>(replies), PF_Err_NONE);
    if (n % 11 == 0) call.sampler.codes[static_cast<std::size_t>(replies - 1)] = PF_Err_OUT_OF_MEMORY;

    const A_long x = static_cast<A_long>(unit(random) * 40.0f) - 10;
    const A_long y = static_cast<A_long>(unit(random) * 40.0f) - 10;
    Pixel scalar_out{}, sse2_out{};
    const PF_Err scalar_err = RunVariant<Depth, KernelSimd::kScalar>(family, p, x, y, &scalar_out);
    const auto scalar_calls = call.sampler.calls;
    call.sampler.calls.clear();
    const PF_Err sse2_err = RunVariant<Depth, KernelSimd::kSse2>(family, p, x, y, &sse2_out);

    const std::string where = std::string(NameOf(family)) + ", case " + std::to_string(n);
    EXPECT_EQ(scalar_err, sse2_err) << where;
    EXPECT_TRUE(SameChannels(scalar_out, sse2_out))
        << where << ": " << ::testing::PrintToString(scalar_out) << " against " << ::testing::PrintToString(sse2_out);
    ASSERT_EQ(scalar_calls.size(), call.sampler.calls.size()) << where;
    for (std::size_t i = 0; i < scalar_calls.size(); ++i) {
      EXPECT_EQ(scalar_calls[i].x, call.sampler.calls[i].x) << where << ", sample " << i;
      EXPECT_EQ(scalar_calls[i].y, call.sampler.calls[i].y) << where << ", sample " << i;
    }
  }
#endif
}

TEST(KernelVariants, ScalarAndSse2Agree8) { ExpectVariantsAgree<Depth8>(); }
TEST(KernelVariants, ScalarAndSse2Agree16) { ExpectVariantsAgree<Depth16>(); }
TEST(KernelVariants, ScalarAndSse2AgreeFloat) { ExpectVariantsAgree<DepthFloat>(); }

// The conversions on their own, over values around every boundary they have.
TEST(KernelVariants, ConversionsAgree) {
#if !LUMIVANE_KERNELS_HAVE_SSE2
  GTEST_SKIP() << "this target has no SSE2: the scalar conversions are the only variant";
#else
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {nan,       -inf,     -0x1p31f, -0x1p31f - 256.0f, -1.0f,  -0.0f,  0.0f,
                          0x1p-149f, 0.999f,   1.0f,     254.999f,          255.0f, 255.5f, 32767.99f,
                          32768.0f,  32768.5f, 0x1p31f,  0x1p31f - 128.0f,  inf,    1e30f};
  for (float v : values) {
    EXPECT_EQ(Depth8::ToChannelScalar(v), Depth8::ToChannelSse2(v)) << v;
    EXPECT_EQ(Depth16::ToChannelScalar(v), Depth16::ToChannelSse2(v)) << v;
    // Merged into a pixel word as they are: any bit above the channel would land in the colour.
    EXPECT_EQ(std::uint32_t{Depth8::ToChannelScalar(v)}, Depth8::ToChannelBitsSse2(v)) << v;
    EXPECT_EQ(std::uint32_t{Depth16::ToChannelScalar(v)}, Depth16::ToChannelBitsSse2(v)) << v;
    for (PF_Fixed offset : {0, 1, -1, 0x7FFFFFFF})
      EXPECT_EQ(ToSamplePositionScalar(v, offset), ToSamplePositionSse2(v, offset)) << v << " + " << offset;
  }
#endif
}

}  // namespace
}  // namespace lumivane::test
