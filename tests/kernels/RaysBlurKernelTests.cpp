// The motion-blurred ray kernels: the alpha mean, the alpha-weighted colour mean and its brightening,
// the moments of the sub-samples, and sampler failures.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "kernels/RayKernels.h"
#include "tests/kernels/KernelTestSupport.h"
#include "tests/kernels/NonFiniteInputs.h"

namespace lumivane::test {
namespace {

// Two sub-samples at the centre pixel with radius = softness = 1: the ray weight of each is the intensity.
template <class Depth>
struct MeanCase {
  const char* name;
  float intensity;
  float limit;
  bool from_source;
  typename Depth::Pixel colour;
  typename Depth::Pixel first;
  typename Depth::Pixel second;
  typename Depth::Pixel expected;
};

template <class Depth, std::size_t N>
void RunMeanCases(const MeanCase<Depth> (&cases)[N]) {
  for (Family family : kBlurFamilies) {
    for (const MeanCase<Depth>& c : cases) {
      SCOPED_TRACE(testing::Message() << NameOf(family) << ": " << c.name);
      KernelCall<Depth> call;
      call.SetStill(0, 0, 1, 1, c.intensity);
      call.record.brighten_limit = c.limit;
      call.record.color_from_source = c.from_source;
      call.record.color = c.colour;
      call.sampler.replies = {c.first, c.second};
      EXPECT_EQ(PF_Err_NONE, call.Run(family, 0, 0));
      EXPECT_EQ(2u, call.sampler.calls.size());
      ExpectPixelEq(c.expected, call.out);
    }
  }
}

TEST(RaysBlurKernel, Means8) {
  const MeanCase<Depth8> cases[] = {
      // T = 150; red sum 200*100 + 50*50 = 22500, / 150 = 150; green 12750 / 150 = 85; A = 150 / 2 = 75.
      {"alpha-weighted colour mean", 1, 255, true, {}, {100, 200, 0, 10}, {50, 50, 255, 10}, {75, 150, 85, 10}},
      // The transparent sample adds nothing to the colour; A = 127.5 truncates.
      {"transparent sub-sample adds no colour",
       1,
       255,
       true,
       {},
       {255, 200, 17, 0},
       {0, 50, 255, 255},
       {127, 200, 17, 0}},
      {"all transparent, source colour is 0", 1, 255, true, {}, {0, 50, 60, 70}, {0, 50, 60, 70}, {0, 0, 0, 0}},
      {"all transparent, fixed colour kept",
       1,
       255,
       false,
       {0, 7, 8, 9},
       {0, 50, 60, 70},
       {0, 50, 60, 70},
       {0, 7, 8, 9}},
      // A = 510 over 255: mean colour (100, 0, 50) times A / 255 = 2; alpha clamps.
      {"A above the limit scales by A/255", 2, 255, true, {}, {255, 100, 0, 50}, {255, 100, 0, 50}, {255, 200, 0, 100}},
      {"A equal to the limit scales nothing",
       1,
       255,
       true,
       {},
       {255, 100, 0, 50},
       {255, 100, 0, 50},
       {255, 100, 0, 50}},
      {"fixed colour never scaled", 2, 255, false, {0, 7, 8, 9}, {255, 100, 0, 50}, {255, 100, 0, 50}, {255, 7, 8, 9}},
  };
  RunMeanCases(cases);
}

TEST(RaysBlurKernel, Means16) {
  const MeanCase<Depth16> cases[] = {
      // T = 4000; red (3000*1000 + 1000*3000) / 4000 = 1500; A = 2000.
      {"alpha-weighted colour mean", 1, 32768, true, {}, {1000, 3000, 0, 0}, {3000, 1000, 0, 0}, {2000, 1500, 0, 0}},
      // 32768 * 32768 = 2^30 needs the full 32-bit product; red (2^30 + 2^29) / 2^16 = 24576.
      {"full-scale products",
       1,
       32768,
       true,
       {},
       {32768, 32768, 16384, 0},
       {32768, 16384, 16384, 1},
       {32768, 24576, 16384, 0}},
      // A = 65536: g = 2^-16 * 2.
      {"A above the limit scales by A/32768",
       2,
       32768,
       true,
       {},
       {32768, 10000, 20000, 1000},
       {32768, 10000, 20000, 1000},
       {32768, 20000, 32768, 2000}},
      {"A equal to the limit scales nothing",
       1,
       32768,
       true,
       {},
       {32768, 10000, 20000, 1000},
       {32768, 10000, 20000, 1000},
       {32768, 10000, 20000, 1000}},
      // A = 1000 equal to the limit: no factor 1000 / 32768 either.
      {"A equal to a lower limit scales nothing",
       1,
       1000,
       true,
       {},
       {1000, 10000, 20000, 30000},
       {1000, 10000, 20000, 30000},
       {1000, 10000, 20000, 30000}},
      // Just above: g = (1 / 2000) * (1000 / 32768); red 2e7 * g = 305.18, 610.35, 915.53.
      {"A above a lower limit: k = A/32768, not A/limit",
       1,
       999,
       true,
       {},
       {1000, 10000, 20000, 30000},
       {1000, 10000, 20000, 30000},
       {1000, 305, 610, 915}},
      {"all transparent, source colour is 0", 1, 32768, true, {}, {0, 100, 200, 300}, {0, 100, 200, 300}, {0, 0, 0, 0}},
      {"all transparent, fixed colour kept",
       1,
       32768,
       false,
       {0, 5, 6, 7},
       {0, 100, 200, 300},
       {0, 100, 200, 300},
       {0, 5, 6, 7}},
  };
  RunMeanCases(cases);
}

TEST(RaysBlurKernel, MeansFloat) {
  const MeanCase<DepthFloat> cases[] = {
      // T = 1; red 1 * 0.5 + 0.5 * 0.5 = 0.75; A = 0.5.
      {"alpha-weighted colour mean", 1, 1, true, {}, {0.5f, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.75f, 0, 0}},
      // A = 2 over 1: the mean colour times 2, unlimited; alpha 2.
      {"A above the limit multiplies by A",
       2,
       1,
       true,
       {},
       {1, 0.25f, 0.5f, 0.75f},
       {1, 0.25f, 0.5f, 0.75f},
       {2, 0.5f, 1, 1.5f}},
      {"A equal to the limit scales nothing",
       1,
       1,
       true,
       {},
       {1, 0.25f, 0.5f, 0.75f},
       {1, 0.25f, 0.5f, 0.75f},
       {1, 0.25f, 0.5f, 0.75f}},
      // T = 0.5 is not 0: g = 2; red (0.25 + 0.125) * 2.
      {"small alpha total still averages", 1, 1, true, {}, {0.25f, 1, 0, 0}, {0.25f, 0.5f, 0, 0}, {0.25f, 0.75f, 0, 0}},
      {"all transparent, source colour is 0",
       1,
       1,
       true,
       {},
       {0, 0.5f, 0.5f, 0.5f},
       {0, 0.5f, 0.5f, 0.5f},
       {0, 0, 0, 0}},
      {"all transparent, fixed colour kept",
       1,
       1,
       false,
       {0, 0.1f, 0.2f, 0.3f},
       {0, 0.5f, 0.5f, 0.5f},
       {0, 0.5f, 0.5f, 0.5f},
       {0, 0.1f, 0.2f, 0.3f}},
  };
  RunMeanCases(cases);
}

// w = intensity * f, then S += alpha * w. f = 0.5f / 0.1f rounds to 5, w = 4.7999997 and each term
// 4799.9995; forming alpha * intensity first would give 4800.
TEST(RaysBlurKernel, RayWeightIsIntensityTimesWarp) {
  for (Family family : kBlurFamilies) {
    SCOPED_TRACE(NameOf(family));
    KernelCall<Depth16> call;
    call.SetStill(0, 0, 0.5f, 0.1f, 0.96f);
    call.sampler.replies = {{1000, 1, 2, 3}};
    EXPECT_EQ(PF_Err_NONE, call.Run(family, 0, 0));
    ExpectPixelEq(PF_Pixel16{4799, 1, 2, 3}, call.out);
  }
}

// A = S * blur_step: 41 samples of alpha 1 give S = 41, and 41 * (1/41 in float) = 0.99999994, alpha 0
// (S / 41 would be 1). The colour mean multiplies by 1 / T the same way.
TEST(RaysBlurKernel, MeanAlphaMultipliesByTheStep) {
  const float h = 1.0f / 41.0f;
  const float g = 1.0f / 41.0f;
  const PF_Pixel8 expected = {0, static_cast<A_u_char>(static_cast<int>(g * 4100.0f)),
                              static_cast<A_u_char>(static_cast<int>(g * 8200.0f)), 0};
  for (Family family : kBlurFamilies) {
    SCOPED_TRACE(NameOf(family));
    KernelCall<Depth8> call;
    call.record.blur_samples = 41;
    call.record.blur_step = h;
    call.sampler.replies = {{1, 100, 200, 0}};
    EXPECT_EQ(PF_Err_NONE, call.Run(family, 0, 0));
    EXPECT_EQ(41u, call.sampler.calls.size());
    ExpectPixelEq(expected, call.out);
  }
}

// Two sub-samples at t = 0 and t = 0.5, every quantity moving; all values worked by hand.
struct HalfwayCase {
  const char* name;
  Family family;
  A_long x;
  A_long y;
  float end_center_x;
  float end_center_y;
  float radius;
  float end_radius;
  float end_softness;  // from 1
  float end_v_dy;      // from 1; the rest of the rotation stays the identity
  PF_Fixed expected[2][2];
  A_u_short expected_alpha;
};

const HalfwayCase kHalfwayCases[] = {
    // t = 0: offset (6, 3), u = 6, v = 3, f = 14 / 7 = 2: sample (12, 6), weight 2.
    // t = 0.5: centre (2, 1), radius 12, softness 2, v_dy 3, intensity 2; offset (4, 2), u = 4, v = 6,
    // f = 12 / 8 = 1.5: sample (8, 4), weight 3. A = (100 * 2 + 100 * 3) * 0.5.
    {"square", Family::kSquareBlur, 6, 3, 4, 2, 14, 10, 3, 5, {{12 * 65536, 6 * 65536}, {8 * 65536, 4 * 65536}}, 250},
    // t = 0: offset (3, 4), m = 5, f = 12 / 6: sample (6, 8), weight 2.
    // t = 0.5: centre (3, 0), softness 2, intensity 2; offset (0, 4), m = 4, f = 12 / 6: sample (3, 8),
    // weight 4; the rotation is not read (v_dy NaN). A = (200 + 400) * 0.5.
    {"round", Family::kRoundBlur, 3, 4, 6, 0, 12, 12, 3, kNaN, {{6 * 65536, 8 * 65536}, {3 * 65536, 8 * 65536}}, 300},
};

TEST(RaysBlurKernel, TwoSubSamplesAtStartAndHalfway) {
  for (const HalfwayCase& c : kHalfwayCases) {
    SCOPED_TRACE(c.name);
    KernelCall<Depth16> call;
    call.record.end_center_x = c.end_center_x;
    call.record.end_center_y = c.end_center_y;
    call.record.radius = c.radius;
    call.record.end_radius = c.end_radius;
    call.record.end_softness = c.end_softness;
    call.record.end_intensity = 3;
    call.record.end_v_dy = c.end_v_dy;
    call.sampler.replies = {{100, 0, 0, 0}};
    EXPECT_EQ(PF_Err_NONE, call.Run(c.family, c.x, c.y));
    ASSERT_EQ(2u, call.sampler.calls.size());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(c.expected[i][0], call.sampler.calls[i].x) << "sub-sample " << i;
      EXPECT_EQ(c.expected[i][1], call.sampler.calls[i].y) << "sub-sample " << i;
    }
    EXPECT_EQ(c.expected_alpha, call.out.alpha);
  }
}

// The moments are 0, h, h + h, ... by repeated float addition. With radius 0 the sample is the centre
// itself, (end - start) * t + start, so its position shows t.
TEST(RaysBlurKernel, MomentsByRepeatedAddition) {
  const A_long samples = 7;
  const float h = 1.0f / static_cast<float>(samples);
  const float start = 1000.1f;
  const float end = 17384.7f;

  PF_Fixed expected[samples];
  float t = 0.0f;
  for (A_long i = 0; i < samples; ++i) {
    const float delta = end - start;
    const float moved = delta * t;
    const float center = moved + start;
    expected[i] = static_cast<PF_Fixed>(center * 65536.0f);
    t = t + h;
  }
  // With seven samples the seventh moment by addition is one unit in the last place away from 6 * h.
  const float multiplied = (end - start) * (6.0f * h) + start;
  ASSERT_NE(expected[6], static_cast<PF_Fixed>(multiplied * 65536.0f));

  for (Family family : kBlurFamilies) {
    SCOPED_TRACE(NameOf(family));
    KernelCall<Depth16> call;
    call.record.blur_samples = samples;
    call.record.blur_step = h;
    call.SetStill(start, 0, 0, 1, 1);
    call.record.end_center_x = end;
    EXPECT_EQ(PF_Err_NONE, call.Run(family, 5, 0));
    ASSERT_EQ(static_cast<std::size_t>(samples), call.sampler.calls.size());
    for (A_long i = 0; i < samples; ++i) {
      EXPECT_EQ(expected[i], call.sampler.calls[i].x) << "sub-sample " << i;
      EXPECT_EQ(0, call.sampler.calls[i].y) << "sub-sample " << i;
    }
  }
}

// A failing sub-sample does not end the loop; the result is the or of all codes, and a failed
// sub-sample counts as transparent black whatever the sampler wrote. Good samples are (1000, red 500).
TEST(RaysBlurKernel, FailingSubSamples) {
  struct FailureCase {
    PF_Err codes[3];
    PF_Err expected_err;
    PF_Pixel16 expected;
  };
  // One good sample: A = 1000 * (1/3 in float) = 333.33; red 500000 / 1000. Two: A = 666.67.
  const FailureCase cases[] = {
      {{PF_Err_NONE, 7, 8}, 15, {333, 500, 0, 0}},
      {{PF_Err_OUT_OF_MEMORY, PF_Err_NONE, PF_Err_NONE}, PF_Err_OUT_OF_MEMORY, {666, 500, 0, 0}},
      {{PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_OUT_OF_MEMORY, PF_Err_NONE}, 516, {333, 500, 0, 0}},
  };
  const PF_Pixel16 good = {1000, 500, 0, 0};
  const PF_Pixel16 garbage = {30000, 30000, 30000, 30000};
  for (Family family : kBlurFamilies) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(testing::Message() << NameOf(family) << ": codes " << c.codes[0] << ", " << c.codes[1] << ", "
                                      << c.codes[2]);
      KernelCall<Depth16> call;
      call.record.blur_samples = 3;
      call.record.blur_step = 1.0f / 3.0f;
      for (PF_Err code : c.codes) {
        call.sampler.codes.push_back(code);
        call.sampler.replies.push_back(code == PF_Err_NONE ? good : garbage);
      }
      EXPECT_EQ(c.expected_err, call.Run(family, 0, 0));
      ASSERT_EQ(3u, call.sampler.calls.size());
      ExpectPixelEq(c.expected, call.out);
    }
  }
}

// The sampler always gets a zeroed pixel, not what the previous sub-sample left in it.
TEST(RaysBlurKernel, SamplePixelZeroedBeforeEachCall) {
  for (Family family : kBlurFamilies) {
    SCOPED_TRACE(NameOf(family));
    KernelCall<Depth8> call;
    call.record.blur_samples = 3;
    call.record.blur_step = 1.0f / 3.0f;
    call.sampler.replies = {{200, 100, 50, 25}};
    call.Run(family, 0, 0);
    ASSERT_EQ(3u, call.sampler.calls.size());
    for (const auto& sample : call.sampler.calls) {
      ExpectPixelEq(PF_Pixel8{0, 0, 0, 0}, sample.on_entry);
    }
  }
}

}  // namespace
}  // namespace lumivane::test
