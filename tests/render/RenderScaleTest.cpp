// The factors between layer units and output pixels, from the in-data's three rational scales.
#include <gtest/gtest.h>

#include <string>

#include "render/RenderScale.h"

namespace lumivane::test {
namespace {

// Expected values worked out by hand (exact binary fractions) or with an independent double
// calculator; the float column is each double rounded to single precision.
struct ScaleCase {
  // Becomes the last part of the test's name through the lambda at the instantiation, so
  // GoogleTest requires it to be unique in the list and made of letters, digits and underscores
  // only.
  const char* name;
  // Each is a numerator over an unsigned denominator, written {num, den} in the table: {1, 2} is
  // half resolution, and {10, 11} is a pixel narrower than it is tall.
  PF_RationalScale pixel_aspect, downsample_x, downsample_y;
  // The cases fill these by position, and neighbours share a type, so two swapped values would
  // still compile. The horizontal values combine downsampling and pixel aspect, while the vertical
  // ones ignore the aspect.
  double inv_pixel_aspect, scale_x, scale_y, inv_scale_x, inv_scale_y, fixed_scale_x, fixed_scale_y;
  // The order differs from the doubles above: here the inverses come first, then the scales, then
  // the fixed scales. A new case has to follow this order, since nothing but a failing comparison
  // would reveal a mix-up.
  float inv_scale_x_f, inv_scale_y_f, scale_x_f, scale_y_f, fixed_scale_x_f, fixed_scale_y_f;
};

// Holds no state of its own; it only ties the test body to the ScaleCase parameter type.
class RenderScaleFrom : public ::testing::TestWithParam<ScaleCase> {};

// Runs once per case. The checks are EXPECT rather than ASSERT, so one wrong factor does not hide
// the others, and the set of failing fields helps show which step of the derivation went wrong.
TEST_P(RenderScaleFrom, InData) {
  const ScaleCase& c = GetParam();
  // Value-initialised, so everything except the three scales set below stays zero or null.
  // MakeRenderScale therefore has to manage with those three alone, and a new dependency on
  // another field would meet a zero here.
  PF_InData in_data{};
  in_data.pixel_aspect_ratio = c.pixel_aspect;
  in_data.downsample_x = c.downsample_x;
  in_data.downsample_y = c.downsample_y;
  const RenderScale s = MakeRenderScale(in_data);
  // The aspect turned upside down: {10, 11} gives 11 / 10 = 1.1. This and the checks below use
  // exact equality with no tolerance, so reordering the arithmetic in a way that moves the last
  // bit of a result fails the test.
  EXPECT_EQ(s.inv_pixel_aspect, c.inv_pixel_aspect);
  // Horizontal downsampling times the inverse aspect: {1, 4} with aspect {2, 1} gives 0.25 * 0.5 =
  // 0.125.
  EXPECT_EQ(s.scale_x, c.scale_x);
  // Vertical downsampling alone. With aspect {2, 1} and {1, 4} it stays 0.25 while scale_x drops
  // to 0.125, so applying the aspect to the wrong axis shows up.
  EXPECT_EQ(s.scale_y, c.scale_y);
  // The reciprocal of scale_x, aspect included: 1 / 0.125 = 8, where downsampling alone would give
  // 4.
  EXPECT_EQ(s.inv_scale_x, c.inv_scale_x);
  EXPECT_EQ(s.inv_scale_y, c.inv_scale_y);
  // The scale times 65536, which is 1.0 in 16.16 fixed point, but kept as a double with its
  // fraction: 1.1 gives 72089.6, not 72089.
  EXPECT_EQ(s.fixed_scale_x, c.fixed_scale_x);
  // For the denominator 4294967295 this is about 0.000015, far below one fixed-point unit, so
  // rounding to an integer would turn it into zero.
  EXPECT_EQ(s.fixed_scale_y, c.fixed_scale_y);
  // Of the inverse floats, only the 10:11 case can tell a rounded double from a division done in
  // single precision; in the others both routes give the same value.
  EXPECT_EQ(s.inv_scale_x_f, c.inv_scale_x_f);
  // A float has 24 significant bits, so 4294967295 rounds up to 4294967296 here although the
  // double holds it exactly.
  EXPECT_EQ(s.inv_scale_y_f, c.inv_scale_y_f);
  EXPECT_EQ(s.scale_x_f, c.scale_x_f);
  EXPECT_EQ(s.scale_y_f, c.scale_y_f);
  // Floats between 65536 and 131072 are 1/128 apart, so 72089.6 lands on 72089.6015625, the
  // nearest step.
  EXPECT_EQ(s.fixed_scale_x_f, c.fixed_scale_x_f);
  EXPECT_EQ(s.fixed_scale_y_f, c.fixed_scale_y_f);
}

// The square cases set the baseline, the two aspect cases separate x from y, and the last two
// cover sign and range. In NegativeNumerator the minus reaches x through the aspect and y through
// the downsampling, so both paths are tried.
INSTANTIATE_TEST_SUITE_P(Scales, RenderScaleFrom,
                         ::testing::Values(ScaleCase{"SquareFull",
                                                     {1, 1},
                                                     {1, 1},
                                                     {1, 1},
                                                     1.0,
                                                     1.0,
                                                     1.0,
                                                     1.0,
                                                     1.0,
                                                     65536.0,
                                                     65536.0,
                                                     1.0f,
                                                     1.0f,
                                                     1.0f,
                                                     1.0f,
                                                     65536.0f,
                                                     65536.0f},
                                           ScaleCase{"SquareHalf",
                                                     {1, 1},
                                                     {1, 2},
                                                     {1, 2},
                                                     1.0,
                                                     0.5,
                                                     0.5,
                                                     2.0,
                                                     2.0,
                                                     32768.0,
                                                     32768.0,
                                                     2.0f,
                                                     2.0f,
                                                     0.5f,
                                                     0.5f,
                                                     32768.0f,
                                                     32768.0f},
                                           // 1 / 1.1 in single precision is 0.90909094, not 1.0f / 1.1f = 0.90909088.
                                           ScaleCase{"Aspect10to11",
                                                     {10, 11},
                                                     {1, 1},
                                                     {1, 1},
                                                     1.1,
                                                     1.1,
                                                     1.0,
                                                     0.9090909090909091,
                                                     1.0,
                                                     72089.6,
                                                     65536.0,
                                                     0.90909094f,
                                                     1.0f,
                                                     1.1f,
                                                     1.0f,
                                                     72089.6015625f,
                                                     65536.0f},
                                           ScaleCase{"Aspect2to1Quarter",
                                                     {2, 1},
                                                     {1, 4},
                                                     {1, 4},
                                                     0.5,
                                                     0.125,
                                                     0.25,
                                                     8.0,
                                                     4.0,
                                                     8192.0,
                                                     16384.0,
                                                     8.0f,
                                                     4.0f,
                                                     0.125f,
                                                     0.25f,
                                                     8192.0f,
                                                     16384.0f},
                                           // A negative numerator over an unsigned denominator: both widened first, so
                                           // no unsigned 32-bit arithmetic turns -1 into 4294967295.
                                           ScaleCase{"NegativeNumerator",
                                                     {-1, 2},
                                                     {1, 1},
                                                     {-1, 1},
                                                     -2.0,
                                                     -2.0,
                                                     -1.0,
                                                     -0.5,
                                                     -1.0,
                                                     -131072.0,
                                                     -65536.0,
                                                     -0.5f,
                                                     -1.0f,
                                                     -2.0f,
                                                     -1.0f,
                                                     -131072.0f,
                                                     -65536.0f},
                                           // A denominator above the signed range is read unsigned.
                                           ScaleCase{"LargestDenominator",
                                                     {1, 1},
                                                     {1, 1},
                                                     {1, 4294967295u},
                                                     1.0,
                                                     1.0,
                                                     2.3283064370807974e-10,
                                                     1.0,
                                                     4294967295.0,
                                                     65536.0,
                                                     1.5258789066052714e-05,
                                                     1.0f,
                                                     4294967296.0f,
                                                     1.0f,
                                                     2.3283064365386963e-10f,
                                                     65536.0f,
                                                     1.52587890625e-05f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
