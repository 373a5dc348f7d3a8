// The single-sample ray kernels at the three depths: alpha and colour rules, the warp geometry of the
// two shapes, sample positions, and the sampler's result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "kernels/RayKernels.h"
#include "tests/kernels/KernelTestSupport.h"
#include "tests/kernels/NonFiniteInputs.h"

namespace lumivane::test {
namespace {

// At the centre pixel dx = dy = 0, so both shapes give f = radius / softness and sample the centre.
template <class Depth>
struct CentreCase {
  const char* name;
  float radius;
  float softness;
  float intensity;
  float limit;
  bool from_source;
  typename Depth::Pixel colour;
  typename Depth::Pixel sample;
  typename Depth::Pixel expected;
};

template <class Depth, std::size_t N>
void RunCentreCases(const CentreCase<Depth> (&cases)[N]) {
  for (Family family : kSingleFamilies) {
    for (const CentreCase<Depth>& c : cases) {
      SCOPED_TRACE(testing::Message() << NameOf(family) << ": " << c.name);
      KernelCall<Depth> call;
      // Pixel (10, -5) at a quarter unit per pixel is the layer point (2.5, -1.25).
      call.record.px_to_layer_x = 0.25f;
      call.record.px_to_layer_y = 0.25f;
      call.SetStill(2.5f, -1.25f, c.radius, c.softness, c.intensity);
      call.record.brighten_limit = c.limit;
      call.record.color_from_source = c.from_source;
      call.record.color = c.colour;
      call.sampler.replies = {c.sample};
      EXPECT_EQ(PF_Err_NONE, call.Run(family, 10, -5));
      ExpectPixelEq(c.expected, call.out);
      ASSERT_EQ(1u, call.sampler.calls.size());
      EXPECT_EQ(163840, call.sampler.calls[0].x);  // 2.5 * 65536
      EXPECT_EQ(-81920, call.sampler.calls[0].y);  // -1.25 * 65536
    }
  }
}

TEST(RaysKernel, AlphaAndColour8) {
  const CentreCase<Depth8> cases[] = {
      {"a = 254.9 truncates to 254", 1, 1, 254.9f, 255, true, {}, {1, 10, 20, 30}, {254, 10, 20, 30}},
      {"a = 255 is full scale, not above the limit", 1, 1, 255, 255, true, {}, {1, 10, 20, 30}, {255, 10, 20, 30}},
      // k = 300.5 / 255 = 1.17843...: 117.84 and 235.69 truncate.
      {"a above full scale clamps alpha, colour scaled by a/255",
       1,
       1,
       300.5f,
       255,
       true,
       {},
       {1, 100, 200, 0},
       {255, 117, 235, 0}},
      {"a = 0 gives 0", 1, 1, 0, 255, true, {}, {200, 10, 20, 30}, {0, 10, 20, 30}},
      {"negative a gives 0", 1, 1, -2, 255, true, {}, {200, 10, 20, 30}, {0, 10, 20, 30}},
      {"NaN a gives 0 and no brightening", 1, 1, kNaN, 255, true, {}, {200, 10, 20, 30}, {0, 10, 20, 30}},
      {"f = 2: k = 2 doubles, clamps at 255", 2, 1, 1, 255, true, {}, {255, 100, 200, 0}, {255, 200, 255, 0}},
      // a = 255 * 1.01f = 257.55; k = a / 255 first, then 100 * k = 101.0000x. Forming (100 * a) / 255
      // instead gives 100.99999.
      {"brightening factor formed before the product",
       1,
       1,
       1.01f,
       255,
       true,
       {},
       {255, 100, 100, 100},
       {255, 101, 101, 101}},
      {"fixed colour is never scaled", 2, 1, 1, 255, false, {0, 7, 8, 9}, {255, 100, 200, 0}, {255, 7, 8, 9}},
      {"alpha-0 sample keeps its colour", 2, 1, 1, 255, true, {}, {0, 40, 50, 60}, {0, 40, 50, 60}},
      // f = 1/3 in float = 0.333333343; 200 * f = 66.67.
      {"f = 1/3 truncates alpha", 1, 3, 1, 255, true, {}, {200, 1, 2, 3}, {66, 1, 2, 3}},
  };
  RunCentreCases(cases);
}

TEST(RaysKernel, AlphaAndColour16) {
  const CentreCase<Depth16> cases[] = {
      {"a = 65536 over 32768: k = 2", 2, 1, 1, 32768, true, {}, {32768, 10000, 20000, 0}, {32768, 20000, 32768, 0}},
      {"a equal to the limit scales nothing",
       1,
       1,
       1,
       32768,
       true,
       {},
       {32768, 10000, 20000, 30000},
       {32768, 10000, 20000, 30000}},
      {"a equal to a lower limit scales nothing",
       1,
       1,
       1,
       1000,
       true,
       {},
       {1000, 10000, 20000, 30000},
       {1000, 10000, 20000, 30000}},
      // k = 1000 / 32768 = 0.030517578125 exactly: 305.18, 610.35, 915.53.
      {"above a lower limit: k = a/32768, not a/limit",
       1,
       1,
       1,
       999,
       true,
       {},
       {1000, 10000, 20000, 30000},
       {1000, 305, 610, 915}},
      {"fixed colour is never scaled",
       2,
       1,
       1,
       32768,
       false,
       {0, 111, 222, 333},
       {32768, 10000, 20000, 0},
       {32768, 111, 222, 333}},
      {"alpha-0 sample keeps its colour", 2, 1, 1, 32768, true, {}, {0, 4000, 5000, 6000}, {0, 4000, 5000, 6000}},
      // f = 0.333333343; 1000 * f = 333.33.
      {"f = 1/3 truncates alpha", 1, 3, 1, 32768, true, {}, {1000, 1, 2, 3}, {333, 1, 2, 3}},
      {"negative a gives 0", 1, 1, -1, 32768, true, {}, {1000, 1, 2, 3}, {0, 1, 2, 3}},
      // f = 0.5f / 0.1f rounds to 5; 1000 * 5 * 0.96f = 4799.9999 rounds to 4800. Forming f * intensity
      // first gives 4.7999997, then 4799.9995.
      {"a is (sample alpha * f) * intensity", 0.5f, 0.1f, 0.96f, 32768, true, {}, {1000, 1, 2, 3}, {4800, 1, 2, 3}},
  };
  RunCentreCases(cases);
}

TEST(RaysKernel, AlphaAndColourFloat) {
  const CentreCase<DepthFloat> cases[] = {
      {"a = 3.5 over 1.0 multiplies colour by a",
       1,
       1,
       3.5f,
       1,
       true,
       {},
       {1, 0.25f, 0.5f, 1},
       {3.5f, 0.875f, 1.75f, 3.5f}},
      {"a equal to the limit scales nothing", 1, 1, 1, 1, true, {}, {1, 0.25f, 0.5f, 1}, {1, 0.25f, 0.5f, 1}},
      {"fixed colour is never scaled",
       1,
       1,
       3.5f,
       1,
       false,
       {0, 0.1f, 0.2f, 0.3f},
       {1, 0.25f, 0.5f, 1},
       {3.5f, 0.1f, 0.2f, 0.3f}},
      {"negative a is stored unlimited", 1, 1, -0.5f, 1, true, {}, {1, 0.25f, 0.5f, 1}, {-0.5f, 0.25f, 0.5f, 1}},
      {"f = 4 gives alpha above 1", 4, 1, 1, 8, true, {}, {0.5f, 0.25f, 0.5f, 1}, {2, 0.25f, 0.5f, 1}},
      {"alpha-0 sample keeps its colour", 2, 1, 1, 1, true, {}, {0, 0.3f, 0.6f, 0.9f}, {0, 0.3f, 0.6f, 0.9f}},
  };
  RunCentreCases(cases);
}

// Geometry of both shapes, with every position worked out exactly by hand.
struct GeometryCase {
  const char* name;
  Family family;
  A_long x;
  A_long y;
  float center_x;
  float center_y;
  float radius;
  float softness;
  float rotation[4];  // u_dx, v_dx, u_dy, v_dy
  PF_Fixed expected_x;
  PF_Fixed expected_y;
};

const GeometryCase kGeometryCases[] = {
    // Square: m = max(|dx|, |dy|) = 4, f = 30 / 5 = 6; round: m = 5, f = 30 / 6 = 5.
    {"square 3,-4", Family::kSquare, 3, -4, 0, 0, 30, 1, {1, 0, 0, 1}, 18 * 65536, -24 * 65536},
    {"round 3,-4", Family::kRound, 3, -4, 0, 0, 30, 1, {1, 0, 0, 1}, 15 * 65536, -20 * 65536},
    // |dy| the larger: m = 7, f = 16 / 8.
    {"square -7,2", Family::kSquare, -7, 2, 0, 0, 16, 1, {1, 0, 0, 1}, -14 * 65536, 4 * 65536},
    // m = 13, f = 28 / 14.
    {"round -5,12", Family::kRound, -5, 12, 0, 0, 28, 1, {1, 0, 0, 1}, -10 * 65536, 24 * 65536},
    // Offset from a centre off the origin: dx = 8, dy = 6, m = 10, f = 22 / 11; sample at centre + 2 * offset.
    {"round from centre 1,-2", Family::kRound, 9, 4, 1, -2, 22, 1, {1, 0, 0, 1}, 17 * 65536, 10 * 65536},
    // u = dx*u_dx + dy*u_dy = 1 + 2 = 3, v = dx*v_dx + dy*v_dy = 3 + 4 = 7: m = 7, f = 16 / 8.
    {"square turned, |v| larger", Family::kSquare, 1, 1, 0, 0, 16, 1, {1, 3, 2, 4}, 2 * 65536, 2 * 65536},
    // u = -5, v = 1 + 2 = 3: m = 5, f = 12 / 6.
    {"square turned, |u| larger", Family::kSquare, 1, 2, 0, 0, 12, 1, {-5, 1, 0, 1}, 2 * 65536, 4 * 65536},
    // The round shape reads no rotation.
    {"round ignores the rotation",
     Family::kRound,
     3,
     -4,
     0,
     0,
     30,
     1,
     {kNaN, kNaN, kNaN, kNaN},
     15 * 65536,
     -20 * 65536},
};

TEST(RaysKernel, ShapeGeometry) {
  for (const GeometryCase& c : kGeometryCases) {
    SCOPED_TRACE(c.name);
    KernelCall<Depth16> call;
    call.SetStill(c.center_x, c.center_y, c.radius, c.softness, 1);
    call.SetRotation(c.rotation[0], c.rotation[1], c.rotation[2], c.rotation[3]);
    EXPECT_EQ(PF_Err_NONE, call.Run(c.family, c.x, c.y));
    ASSERT_EQ(1u, call.sampler.calls.size());
    EXPECT_EQ(c.expected_x, call.sampler.calls[0].x);
    EXPECT_EQ(c.expected_y, call.sampler.calls[0].y);
  }
}

// Scales, origins and offsets, the same for both shapes (dy = 0 or dx = 0 keeps the distances exact).
struct PlacementCase {
  const char* name;
  A_long x;
  A_long y;
  A_long out_origin_x;
  A_long out_origin_y;
  float px_to_layer_x;
  float px_to_layer_y;
  float center_x;
  float center_y;
  float radius;
  float layer_to_fixed_x;
  float layer_to_fixed_y;
  PF_Fixed in_offset_x;
  PF_Fixed in_offset_y;
  PF_Fixed expected_x;
  PF_Fixed expected_y;
};

const PlacementCase kPlacementCases[] = {
    // Layer point (6 * 0.5, 4 * 0.25) = (3, 1); dx = 2, f = 6 / 3, sample point (5, 1);
    // fixed (5 * 131072 - 196608, 1 * 32768 + 65536).
    {"scales, origins and offsets", 4, 8, 2, -4, 0.5f, 0.25f, 1, 1, 6, 131072, 32768, -196608, 65536, 458752, 98304},
    // INT32_MAX + INT32_MAX = 4294967294 formed in 64 bits; as float 2^32; times 2^-20 is 4096, the
    // centre itself. A 32-bit sum would wrap to -2.
    {"pixel plus origin formed in 64 bits", INT32_MAX, 0, INT32_MAX, 0, 0x1p-20f, 1, 4096, 0, 1, 65536, 65536, 0, 0,
     268435456, 0},
    // 40000 * 65536 lies beyond 2^31: INT32_MIN, plus -327680 wraps to 0x7FFB0000.
    {"far above the int32 range, offset wraps", 40000, 0, 0, 0, 1, 1, 40000, 0, 1, 65536, 65536, -327680, 131072,
     2147155968, 131072},
    {"far below the int32 range", -40000, 3, 0, 0, 1, 1, -40000, 3, 1, 65536, 65536, 0, 0, INT32_MIN, 3 * 65536},
    {"NaN position gives INT32_MIN plus offset", 0, 0, 0, 0, 1, 1, 0, 0, 1, kNaN, 65536, 65536, 65536,
     INT32_MIN + 65536, 65536},
};

TEST(RaysKernel, SamplePlacement) {
  for (Family family : kAllFamilies) {
    for (const PlacementCase& c : kPlacementCases) {
      SCOPED_TRACE(testing::Message() << NameOf(family) << ": " << c.name);
      KernelCall<Depth16> call;
      call.record.out_origin_x = c.out_origin_x;
      call.record.out_origin_y = c.out_origin_y;
      call.record.px_to_layer_x = c.px_to_layer_x;
      call.record.px_to_layer_y = c.px_to_layer_y;
      call.SetStill(c.center_x, c.center_y, c.radius, 1, 1);
      call.record.layer_to_fixed_x = c.layer_to_fixed_x;
      call.record.layer_to_fixed_y = c.layer_to_fixed_y;
      call.record.in_offset_x = c.in_offset_x;
      call.record.in_offset_y = c.in_offset_y;
      EXPECT_EQ(PF_Err_NONE, call.Run(family, c.x, c.y));
      ASSERT_FALSE(call.sampler.calls.empty());
      for (const auto& sample : call.sampler.calls) {
        EXPECT_EQ(c.expected_x, sample.x);
        EXPECT_EQ(c.expected_y, sample.y);
      }
    }
  }
}

// Every step of a pixel with unround numbers, written out in the stated precision.
TEST(RaysKernel, SamplePositionFollowsEachRoundedStep) {
  const float px_to_layer_x = 0.9090909f;
  const float px_to_layer_y = 1.1f;
  const float center_x = 2.5f;
  const float center_y = 1.25f;
  const float radius = 7.3f;
  const float softness = 0.3f;
  const float u_dx = 0.8660254f, v_dx = -0.5f, u_dy = 0.5f, v_dy = 0.8660254f;
  const float layer_to_fixed_x = 72089.6f;
  const float layer_to_fixed_y = 59578.18f;
  const PF_Fixed in_offset_x = -196608, in_offset_y = 131072;
  const A_long x = 10, y = 4, out_origin_x = 5, out_origin_y = -2;

  const float px = static_cast<float>(x + out_origin_x) * px_to_layer_x;
  const float py = static_cast<float>(y + out_origin_y) * px_to_layer_y;
  const float dx = px - center_x;
  const float dy = py - center_y;

  // Square: rotated coordinates, the larger magnitude, single-precision quotient.
  const float u_a = dx * u_dx, u_b = dy * u_dy, u = u_a + u_b;
  const float v_a = dx * v_dx, v_b = dy * v_dy, v = v_a + v_b;
  const float m_square = std::fabs(v) > std::fabs(u) ? std::fabs(v) : std::fabs(u);
  const float f_square = radius / (m_square + softness);
  // Round: float q, double root and quotient, one rounding to float.
  const float q = dx * dx + dy * dy;
  const double m_round = std::sqrt(static_cast<double>(q));
  const float f_round = static_cast<float>(static_cast<double>(radius) / (m_round + static_cast<double>(softness)));

  struct Expected {
    Family family;
    float f;
  };
  for (const Expected& e : {Expected{Family::kSquare, f_square}, Expected{Family::kRound, f_round},
                            Expected{Family::kSquareBlur, f_square}, Expected{Family::kRoundBlur, f_round}}) {
    SCOPED_TRACE(NameOf(e.family));
    const float reach_x = e.f * dx, reach_y = e.f * dy;
    const float warped_x = reach_x + center_x, warped_y = reach_y + center_y;
    const float fixed_x = warped_x * layer_to_fixed_x, fixed_y = warped_y * layer_to_fixed_y;
    const PF_Fixed expected_x = static_cast<PF_Fixed>(static_cast<std::int32_t>(fixed_x) + in_offset_x);
    const PF_Fixed expected_y = static_cast<PF_Fixed>(static_cast<std::int32_t>(fixed_y) + in_offset_y);

    KernelCall<Depth16> call;
    call.record.px_to_layer_x = px_to_layer_x;
    call.record.px_to_layer_y = px_to_layer_y;
    call.SetStill(center_x, center_y, radius, softness, 1);
    call.SetRotation(u_dx, v_dx, u_dy, v_dy);
    call.record.layer_to_fixed_x = layer_to_fixed_x;
    call.record.layer_to_fixed_y = layer_to_fixed_y;
    call.record.in_offset_x = in_offset_x;
    call.record.in_offset_y = in_offset_y;
    call.record.out_origin_x = out_origin_x;
    call.record.out_origin_y = out_origin_y;
    EXPECT_EQ(PF_Err_NONE, call.Run(e.family, x, y));
    ASSERT_FALSE(call.sampler.calls.empty());
    EXPECT_EQ(expected_x, call.sampler.calls[0].x);
    EXPECT_EQ(expected_y, call.sampler.calls[0].y);
  }
}

// Pixel (x, 0) against the centre (cx, 0), radius 1000, softness 0.7: every sub-sample at `expected`.
void ExpectSampleX(Family family, A_long x, float cx, PF_Fixed expected) {
  SCOPED_TRACE(NameOf(family));
  KernelCall<Depth16> call;
  call.SetStill(cx, 0, 1000, 0.7f, 1);
  EXPECT_EQ(PF_Err_NONE, call.Run(family, x, 0));
  ASSERT_FALSE(call.sampler.calls.empty());
  for (const auto& sample : call.sampler.calls) {
    EXPECT_EQ(expected, sample.x);
  }
}

// f * dx + cx must be a product rounded, then a sum rounded: fused into one rounding the sample position
// moves by 4 fixed units here.
TEST(RaysKernel, ProductAndSumAreNotFused) {
  const float cx = 0.3f;
  const float dx = 901.0f - cx;
  const float f = 1000.0f / (std::fabs(dx) + 0.7f);
  const float reach = f * dx;
  const float warped = reach + cx;
  const PF_Fixed expected = static_cast<PF_Fixed>(warped * 65536.0f);
  const PF_Fixed fused = static_cast<PF_Fixed>(std::fma(f, dx, cx) * 65536.0f);
  ASSERT_NE(expected, fused) << "these inputs must tell a fused result from an unfused one";

  ExpectSampleX(Family::kSquare, 901, cx, expected);
  ExpectSampleX(Family::kSquareBlur, 901, cx, expected);
}

// The round warp factor is a double quotient rounded once; a float quotient moves the sample here.
TEST(RaysKernel, RoundWarpFactorIsADoubleQuotient) {
  const float cx = 0.3f;
  const float dx = 903.0f - cx;
  const float q = dx * dx;
  const double m = std::sqrt(static_cast<double>(q));
  const float f = static_cast<float>(1000.0 / (m + static_cast<double>(0.7f)));
  const float f_single = 1000.0f / (static_cast<float>(m) + 0.7f);
  const float reach = f * dx, reach_single = f_single * dx;
  const PF_Fixed expected = static_cast<PF_Fixed>((reach + cx) * 65536.0f);
  const PF_Fixed single = static_cast<PF_Fixed>((reach_single + cx) * 65536.0f);
  ASSERT_NE(expected, single) << "these inputs must tell the two quotients apart";

  ExpectSampleX(Family::kRound, 903, cx, expected);
  ExpectSampleX(Family::kRoundBlur, 903, cx, expected);
}

// The distance comes from the host's sqrt: one that answers 0 makes f = radius / softness anywhere.
double ZeroSqrt(double) { return 0.0; }

TEST(RaysKernel, RoundUsesTheHostSqrt) {
  for (Family family : {Family::kRound, Family::kRoundBlur}) {
    SCOPED_TRACE(NameOf(family));
    KernelCall<Depth16> call(&ZeroSqrt);
    call.SetStill(0, 0, 2, 1, 1);
    EXPECT_EQ(PF_Err_NONE, call.Run(family, 3, 4));
    ASSERT_FALSE(call.sampler.calls.empty());
    for (const auto& sample : call.sampler.calls) {
      EXPECT_EQ(6 * 65536, sample.x);
      EXPECT_EQ(8 * 65536, sample.y);
    }
  }
}

// m = |v| > |u| ? |v| : |u| literally: a NaN u gives a NaN distance (fmaxf would drop it), so the sample
// position is INT32_MIN and the alpha 0.
TEST(RaysKernel, SquareDistanceKeepsNaN) {
  for (Family family : {Family::kSquare, Family::kSquareBlur}) {
    SCOPED_TRACE(NameOf(family));
    KernelCall<Depth16> call;
    call.SetStill(0, 0, 2, 1, 1);
    call.SetRotation(kNaN, 0, 0, 1);
    call.sampler.replies = {{32768, 1, 2, 3}};
    EXPECT_EQ(PF_Err_NONE, call.Run(family, 1, 1));
    ASSERT_FALSE(call.sampler.calls.empty());
    EXPECT_EQ(INT32_MIN, call.sampler.calls[0].x);
    EXPECT_EQ(INT32_MIN, call.sampler.calls[0].y);
    EXPECT_EQ(0, call.out.alpha);
  }
}

// A failed sample is given up: the code is returned and the sample counts as transparent black,
// whatever the sampler left in the pixel.
TEST(RaysKernel, SamplerFailure) {
  struct FailureCase {
    bool from_source;
    PF_Pixel16 expected;
  };
  for (Family family : kSingleFamilies) {
    for (const FailureCase& c : {FailureCase{true, {0, 0, 0, 0}}, FailureCase{false, {0, 11, 22, 33}}}) {
      SCOPED_TRACE(testing::Message() << NameOf(family) << (c.from_source ? " source colour" : " fixed colour"));
      KernelCall<Depth16> call;
      call.record.color_from_source = c.from_source;
      call.record.color = {0, 11, 22, 33};
      call.sampler.replies = {{20000, 9000, 9000, 9000}};
      call.sampler.codes = {PF_Err_BAD_CALLBACK_PARAM};
      EXPECT_EQ(PF_Err_BAD_CALLBACK_PARAM, call.Run(family, 0, 0));
      EXPECT_EQ(1u, call.sampler.calls.size());
      ExpectPixelEq(c.expected, call.out);
    }
  }
}

// Each of the twelve kernels has its shape and depth: square and round differ at (3, -4); the square
// kernels do not reach for in_data, the round ones read no rotation; the block goes by address.
template <class Depth>
class EveryKernel : public testing::Test {};
using Depths = testing::Types<Depth8, Depth16, DepthFloat>;
struct DepthName {
  template <class Depth>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<Depth, Depth8>) {
      return "Depth8";
    } else if constexpr (std::is_same_v<Depth, Depth16>) {
      return "Depth16";
    } else {
      return "DepthFloat";
    }
  }
};
TYPED_TEST_SUITE(EveryKernel, Depths, DepthName);

TYPED_TEST(EveryKernel, ShapeAndSamplerArguments) {
  for (Family family : kAllFamilies) {
    SCOPED_TRACE(NameOf(family));
    const bool square = family == Family::kSquare || family == Family::kSquareBlur;
    KernelCall<TypeParam> call;
    call.SetStill(0, 0, 30, 1, 1);
    if (square) {
      call.record.in_data = nullptr;
    } else {
      call.SetRotation(kNaN, kNaN, kNaN, kNaN);
    }
    const A_long expected_calls = family == Family::kRoundBlur || family == Family::kSquareBlur ? 2 : 1;
    EXPECT_EQ(PF_Err_NONE, call.Run(family, 3, -4));
    ASSERT_EQ(static_cast<std::size_t>(expected_calls), call.sampler.calls.size());
    for (const auto& sample : call.sampler.calls) {
      EXPECT_EQ(square ? 18 * 65536 : 15 * 65536, sample.x);
      EXPECT_EQ(square ? -24 * 65536 : -20 * 65536, sample.y);
      EXPECT_EQ(&call.record.sampling, sample.params);
    }
  }
}

}  // namespace
}  // namespace lumivane::test
