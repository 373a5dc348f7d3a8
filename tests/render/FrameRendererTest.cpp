// The frame renderers driven through a recording host: parameter reads and their times, the
// kernel record, the motion-blur plan, the kernel choice, the iterator call and the composite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/RenderContext.h"
#include "kernels/RayKernels.h"
#include "render/FrameRenderer.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
namespace {

using Reads = std::vector<std::pair<PF_ParamIndex, A_long>>;

// Drives the frame renderer of each pixel depth through a host double. A test edits the start and
// end control values, the frame geometry or the results to hand back in host_, calls Render, then
// checks what the host recorded: parameter reads, the kernel record of that depth, iterator calls,
// composites and the log of suite use. GoogleTest builds a new fixture for each test and each
// parameterised case, so edits to host_ never carry over. The suites further down derive from this
// class to run one such body over a table of cases.
class FrameRendererTest : public ::testing::Test {
 protected:
  // The context is a local, so it is destroyed before Render returns or lets an exception out, and
  // a test sees the log after that release. A depth other than 8 or 16 runs the float renderer;
  // the tests pass 32 for it. Setting smart_extra is the sole difference between the smart and the
  // legacy path here.
  PF_Err Render(int depth, bool smart = false) {
    RenderContext context(&host_.in_data, &out_data_, nullptr, &host_.output);
    context.input = &host_.input;
    if (smart) context.smart_extra = &smart_extra_;
    switch (depth) {
      case 8:
        return RenderFrame8(context);
      case 16:
        return RenderFrame16(context);
      default:
        return RenderFrameFloat(context);
    }
  }

  RecordingHost host_;
  PF_OutData out_data_{};
  PF_SmartRenderExtra smart_extra_{};
};

// The host holds each read as a pair of parameter index and time, and the vectors are compared
// whole, so the order of the reads is pinned too. A parameter read added, dropped or moved in the
// renderer fails here. Ten check-ins for ten reads show that nothing stays checked out.
TEST_F(FrameRendererTest, ReadsTenControlsAtTheShutterStartWhenTheShutterIsClosed) {
  // Phase -1/65536 of a 1001-tick frame: -1001 >> 16 is -1 (toward minus infinity), not 0.
  host_.in_data.current_time = 5000;
  host_.in_data.time_step = 1001;
  host_.in_data.shutter_phase = -1;
  ASSERT_EQ(Render(16), PF_Err_NONE);
  const Reads want{{3, 4999}, {6, 4999}, {2, 4999},  {1, 4999}, {5, 4999},
                   {7, 4999}, {4, 4999}, {10, 4999}, {8, 4999}, {9, 4999}};
  EXPECT_EQ(host_.reads, want);
  EXPECT_EQ(host_.checkins, 10);
}

// The phase 0x4000 is a quarter of a frame: 1001 * 0x4000 >> 16 = 250. The second pass reads 3, 2,
// 6, 1 and 4, in another order than the first pass; 5, 7, 10, 8 and 9 are read at the start alone.
// Check-ins are thus 10 + 5 = 15.
TEST_F(FrameRendererTest, ReadsFiveControlsAgainAtTheShutterEnd) {
  // 1001 * 0x8000 >> 16 = 500 ticks of shutter after a start of 5000 + 250.
  host_.in_data.current_time = 5000;
  host_.in_data.time_step = 1001;
  host_.in_data.shutter_phase = 0x4000;
  host_.in_data.shutter_angle = 0x8000;
  ASSERT_EQ(Render(8), PF_Err_NONE);
  const Reads want{{3, 5250}, {6, 5250}, {2, 5250}, {1, 5250}, {5, 5250}, {7, 5250}, {4, 5250}, {10, 5250},
                   {8, 5250}, {9, 5250}, {3, 5750}, {2, 5750}, {6, 5750}, {1, 5750}, {4, 5750}};
  EXPECT_EQ(host_.reads, want);
  EXPECT_EQ(host_.checkins, 15);
}

// The start, 10 below the maximum plus 16000, already passes the A_long range, and the end lies a
// further 16000 on. Both clamp to the same tick, yet 15 reads are still expected: the second pass
// must not be dropped because the two times coincide.
TEST_F(FrameRendererTest, ShutterTimesSaturateInsteadOfOverflowing) {
  host_.in_data.current_time = std::numeric_limits<A_long>::max() - 10;
  host_.in_data.time_step = 16000;
  host_.in_data.shutter_phase = 0x10000;  // one whole frame later
  host_.in_data.shutter_angle = 0x10000;
  ASSERT_EQ(Render(8), PF_Err_NONE);
  // Must stop the test on a mismatch, since front() and back() on an empty vector are undefined.
  ASSERT_EQ(host_.reads.size(), 15u);
  EXPECT_EQ(host_.reads.front().second, std::numeric_limits<A_long>::max());
  EXPECT_EQ(host_.reads.back().second, std::numeric_limits<A_long>::max());
}

// Controls are 16.16 fixed point, so 100 << 16 is 100% and adding 0x8000 adds half a pixel. The
// floats are compared exactly, as hex literals where decimals would be unwieldy; a change in where
// the renderer rounds from double to float can fail this test even if the formula stays the same.
TEST_F(FrameRendererTest, FillsTheRecordFromTheControls) {
  SetFrame(host_, 1920, 1080);
  host_.start.radius = 100 << 16;
  host_.start.softness = 25 << 16;
  host_.start.intensity = 150 << 16;
  host_.start.center_x = 960 << 16;
  host_.start.center_y = (540 << 16) + 0x8000;
  host_.start.direction = 90 << 16;
  host_.start.allow_brightening = 0;
  ASSERT_EQ(Render(16), PF_Err_NONE);
  const RayKernelParams16& r = host_.record16;

  // Worked in double: the diagonal sqrt(1080^2 + 1920^2) = 2202.907..., times 100% / 32, rounded to
  // float 68.8408508; the softness 25% of that plus 1e-5, rounded to float 17.2102222.
  EXPECT_EQ(r.radius, 0x1.135d08p+6f);
  EXPECT_EQ(r.softness, 0x1.135d12p+4f);
  EXPECT_EQ(r.intensity, 1.5f);
  EXPECT_EQ(r.center_x, 960.0f);
  EXPECT_EQ(r.center_y, 540.5f);
  // 90 degrees clockwise: the double nearest -pi/2 is not exactly -pi/2, so its cosine is 6.12e-17
  // (float 0x1.1a6264p-54), not 0; its sine rounds to -1.
  EXPECT_EQ(r.u_dx, 0x1.1a6264p-54f);
  EXPECT_EQ(r.v_dx, -1.0f);
  EXPECT_EQ(r.u_dy, 1.0f);
  EXPECT_EQ(r.v_dy, 0x1.1a6264p-54f);
  // With the checkbox off the limit is 10000 times the 16-bit maximum: 10000 * 32768.
  EXPECT_EQ(r.brighten_limit, 327680000.0f);
  EXPECT_EQ(r.color_from_source, 1);
  // The 8-bit colour (255, 10, 20, 30) widened as (c * 32768 + 128) / 255.
  EXPECT_EQ(r.color.alpha, 32768);
  // The division truncates: (10 * 32768 + 128) / 255 = 1285.5..., kept as 1285. At 255 it gives
  // 32768.5, kept as exactly 32768, so full intensity stays within range.
  EXPECT_EQ(r.color.red, 1285);
  EXPECT_EQ(r.color.green, 2570);
  EXPECT_EQ(r.color.blue, 3855);
  EXPECT_EQ(r.px_to_layer_x, 1.0f);
  // At full resolution and square pixels a layer unit is one pixel, which is 65536 in 16.16.
  EXPECT_EQ(r.layer_to_fixed_y, 65536.0f);
  EXPECT_EQ(r.effect_ref, host_.in_data.effect_ref);
  EXPECT_EQ(r.in_data, &host_.in_data);
  EXPECT_EQ(r.sampling.src, &host_.input);
  EXPECT_EQ(r.sample_fn, RecordingHost::Sampler16());
}

// Gives the axes different scales so that a mix-up of x and y shows. Along x, one pixel is 10/11
// of a layer unit; along y, half resolution makes one pixel two units, so the centre moves from 10
// to 20. The diagonal still takes the height as 50: the frame size is not scaled by the downsample
// factor.
TEST_F(FrameRendererTest, PixelAspectScalesTheCentreAndTheDiagonal) {
  SetFrame(host_, 100, 50);
  host_.in_data.pixel_aspect_ratio = PF_RationalScale{10, 11};
  host_.in_data.downsample_y = PF_RationalScale{1, 2};
  host_.start.center_x = 30 << 16;
  host_.start.center_y = 10 << 16;
  host_.start.radius = 100 << 16;
  ASSERT_EQ(Render(8), PF_Err_NONE);
  const RayKernelParams8& r = host_.record8;
  // The width in layer units is 100 / (11/10) = 90.909...; the diagonal sqrt(50^2 + 90.909^2) =
  // 103.75..., times 100% / 32: float 3.24224782. The centre 30 / (11/10) = 27.2727...: float 27.272728.
  EXPECT_EQ(r.radius, 0x1.9f01fap+1f);
  EXPECT_EQ(r.center_x, 0x1.b45d18p+4f);
  EXPECT_EQ(r.center_y, 20.0f);
  EXPECT_EQ(r.px_to_layer_x, 0.90909094f);
  // The inverse scale in 16.16: 65536 * 11/10 = 72089.6, stored as the nearest float. For y it is
  // 65536 / 2 = 32768.
  EXPECT_EQ(r.layer_to_fixed_x, 72089.6015625f);
  EXPECT_EQ(r.px_to_layer_y, 2.0f);
  EXPECT_EQ(r.layer_to_fixed_y, 32768.0f);
}

// One depth and checkbox value with the limit expected in the record. On gives the depth's full
// value (255, 32768 or 1.0), off gives 10000 times that. The case with 7 shows that any non-zero
// value must count as on, not just 1.
struct LimitCase {
  int depth;
  A_long allow;
  float limit;
};

class BrightenLimit : public FrameRendererTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(BrightenLimit, FollowsTheDepthAndTheCheckbox) {
  host_.start.allow_brightening = GetParam().allow;
  ASSERT_EQ(Render(GetParam().depth), PF_Err_NONE);
  // Each depth has its own record type and its own slot in the host, so the limit has to be taken
  // from the slot of the depth just rendered.
  const float limit = GetParam().depth == 8    ? host_.record8.brighten_limit
                      : GetParam().depth == 16 ? host_.record16.brighten_limit
                                               : host_.record_float.brighten_limit;
  EXPECT_EQ(limit, GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(Depths, BrightenLimit,
                         ::testing::Values(LimitCase{8, 1, 255.0f}, LimitCase{8, 0, 2550000.0f},
                                           LimitCase{16, 1, 32768.0f}, LimitCase{16, 0, 327680000.0f},
                                           LimitCase{32, 7, 1.0f}, LimitCase{32, 0, 10000.0f}),
                         [](const auto& info) {
                           return DepthBitsName(info.param.depth) +
                                  (info.param.allow != 0 ? "BrighteningOn" : "BrighteningOff");
                         });

// The colour's alpha is 0 on the way in and 1.0 is expected in the record: the control's alpha is
// ignored and the colour is opaque.
TEST_F(FrameRendererTest, FloatColourOnTheEightBitPathMultipliesByTheNearestFloatToOneOver255) {
  host_.start.color = PF_Pixel8{0, 128, 255, 1};
  ASSERT_EQ(Render(32), PF_Err_NONE);
  const float k = 0x1.010102p-8f;
  EXPECT_EQ(host_.record_float.color.alpha, 1.0f);
  EXPECT_EQ(host_.record_float.color.red, 128.0f * k);
  // Exact although k is a little above 1/255: 255 * k = 1 + 254/2^32, just under half the step to
  // the next float above 1, so the product rounds to 1.0.
  EXPECT_EQ(host_.record_float.color.green, 1.0f);
  EXPECT_EQ(host_.record_float.color.blue, k);
}

// Origins set on the output and input worlds, then the values wanted in the record. The output
// origin is passed on as it is; the input origin is negated and turned into 16.16, so 4 becomes -4
// * 65536. The legacy case sets the same origins as the first smart case and wants zeros.
struct OriginCase {
  const char* name;
  bool smart;
  A_long out_x, out_y, in_x, in_y;
  A_long want_out_x, want_out_y, want_in_x, want_in_y;
};

class Origins : public FrameRendererTest, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(Origins, AreHonouredOnTheSmartPathOnly) {
  const OriginCase& c = GetParam();
  host_.output.origin_x = c.out_x;
  host_.output.origin_y = c.out_y;
  host_.input.origin_x = c.in_x;
  host_.input.origin_y = c.in_y;
  ASSERT_EQ(Render(16, c.smart), PF_Err_NONE);
  EXPECT_EQ(host_.record16.out_origin_x, c.want_out_x);
  EXPECT_EQ(host_.record16.out_origin_y, c.want_out_y);
  EXPECT_EQ(host_.record16.in_offset_x, c.want_in_x);
  EXPECT_EQ(host_.record16.in_offset_y, c.want_in_y);
}

// In the extreme case the y origin 0x8000 becomes -32768 * 65536, which is exactly the smallest
// A_long and so still fits.
INSTANTIATE_TEST_SUITE_P(Paths, Origins,
                         ::testing::Values(OriginCase{"Smart", true, 10, 20, 4, 5, 10, 20, -4 * 65536, -5 * 65536},
                                           OriginCase{"SmartNegativeInput", true, 0, 0, -3, -1, 0, 0, 3 * 65536, 65536},
                                           // -INT32_MIN << 16 wraps to 0 in unsigned arithmetic; no overflow.
                                           OriginCase{"SmartExtremeInput", true, 0, 0,
                                                      std::numeric_limits<A_long>::min(), 0x8000, 0, 0, 0,
                                                      std::numeric_limits<A_long>::min()},
                                           OriginCase{"Legacy", false, 10, 20, 4, 5, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Centre travel along x (in host pixels, 16.16) and turn in degrees, to the planned count.
struct BlurCase {
  const char* name;
  A_long shape;
  PF_Fixed travel_x;
  PF_Fixed turn;
  A_long want_samples;  // 1: single-sample kernel
};

class BlurPlan : public FrameRendererTest, public ::testing::WithParamInterface<BlurCase> {};

// Opens the shutter for a whole frame (0x10000 is 1.0) and lets the host answer the reads at tick
// 1000 from host_.end, so the start and end positions differ by exactly the case's travel and
// turn.
TEST_P(BlurPlan, SampleCountFollowsTheTravel) {
  const BlurCase& c = GetParam();
  SetFrame(host_, 200, 100);
  host_.in_data.shutter_angle = 0x10000;
  host_.reads_at_end = true;
  host_.end_time = 1000;
  host_.start.shape = host_.end.shape = c.shape;
  host_.start.center_x = 50 << 16;
  host_.end.center_x = (50 << 16) + c.travel_x;
  host_.end.direction = c.turn;
  ASSERT_EQ(Render(16), PF_Err_NONE);
  ASSERT_EQ(host_.iterations.size(), 1u);
  const void* kernel = host_.iterations[0].kernel;
  // A count of 1 means no visible movement, for which the plain kernel is wanted; the sample count
  // and step are then not checked.
  if (c.want_samples < 2) {
    EXPECT_EQ(kernel, reinterpret_cast<const void*>(c.shape == kShapeRound ? RoundRays16 : SquareRays16));
  } else {
    EXPECT_EQ(kernel, reinterpret_cast<const void*>(c.shape == kShapeRound ? RoundRaysBlur16 : SquareRaysBlur16));
    // For 10 px: 0.71 * 100 = 71, root 8.43, so 9 samples. A 90 degree turn counts as 8100 * 0.01
    // = 81: 0.71 * 81 = 57.5, root 7.58, so 8. Squaring makes the direction of the turn
    // irrelevant.
    EXPECT_EQ(host_.record16.blur_samples, c.want_samples);
    EXPECT_EQ(host_.record16.blur_step, 1.0f / static_cast<float>(c.want_samples));
  }
}

// Converts pixels to 16.16, rounding to nearest. Valid for values from 0 up to below 32768: the
// cast truncates toward zero, so the added 0.5 would round negative values wrongly, Px(-1) giving
// -65535.
constexpr PF_Fixed Px(double v) { return static_cast<PF_Fixed>(v * 65536.0 + 0.5); }

// n = floor(sqrt(0.71 * travel^2)) + 1, 42 beyond 48.66 px; a turn counts as (degrees^2 * 0.01).
INSTANTIATE_TEST_SUITE_P(
    Travel, BlurPlan,
    ::testing::Values(
        BlurCase{"Still", kShapeRound, 0, 0, 1}, BlurCase{"OnePixel", kShapeRound, Px(1), 0, 1},
        BlurCase{"Px1_18", kShapeRound, Px(1.18), 0, 1}, BlurCase{"Px1_19", kShapeRound, Px(1.19), 0, 2},
        BlurCase{"TwoPixels", kShapeRound, Px(2), 0, 2}, BlurCase{"TenPixels", kShapeRound, Px(10), 0, 9},
        BlurCase{"TwentyPixels", kShapeSquare, Px(20), 0, 17}, BlurCase{"Px48_6", kShapeRound, Px(48.6), 0, 41},
        BlurCase{"Px48_7", kShapeRound, Px(48.7), 0, 42}, BlurCase{"Far", kShapeRound, Px(5000), 0, 42},
        BlurCase{"SquareTurn20", kShapeSquare, 0, 20 << 16, 2}, BlurCase{"SquareTurn30", kShapeSquare, 0, 30 << 16, 3},
        BlurCase{"SquareTurn45", kShapeSquare, 0, 45 << 16, 4}, BlurCase{"SquareTurn90", kShapeSquare, 0, 90 << 16, 8},
        BlurCase{"SquareTurnBack90", kShapeSquare, 0, -(90 << 16), 8},
        BlurCase{"RoundIgnoresTurn", kShapeRound, 0, 90 << 16, 1},
        BlurCase{"SquareTravelBeatsTurn", kShapeSquare, Px(10), 20 << 16, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// The blur count is planned from travel in rendered pixels, while the record holds layer units. A
// centre of 25 at half resolution is therefore 50 in the record, equal to the full-resolution one,
// but the travel drops from 10 to 5 pixels and needs fewer samples.
TEST_F(FrameRendererTest, HalfResolutionHalvesTheTravelButNotTheRadius) {
  SetFrame(host_, 200, 100);
  host_.in_data.shutter_angle = 0x10000;
  host_.reads_at_end = true;
  host_.end_time = 1000;
  host_.start.center_x = 50 << 16;
  host_.end.center_x = 60 << 16;
  ASSERT_EQ(Render(8), PF_Err_NONE);
  // A copy, not a reference: the second render overwrites host_.record8.
  const RayKernelParams8 full = host_.record8;
  EXPECT_EQ(full.blur_samples, 9);

  // The same layer positions, handed out in the half-resolution grid.
  host_.in_data.downsample_x = host_.in_data.downsample_y = PF_RationalScale{1, 2};
  host_.start.center_x = 25 << 16;
  host_.end.center_x = 30 << 16;
  ASSERT_EQ(Render(8), PF_Err_NONE);
  const RayKernelParams8& half = host_.record8;
  EXPECT_EQ(half.center_x, full.center_x);
  EXPECT_EQ(half.end_center_x, full.end_center_x);
  EXPECT_EQ(half.radius, full.radius);
  EXPECT_EQ(half.blur_samples, 5);  // floor(sqrt(25 * 0.71)) + 1
}

// The end controls start as a copy of the start controls, so just the five changed below differ.
// Their end_ fields must go through the same conversions as the start fields, including the
// softness being a share of the end radius rather than of the start radius.
TEST_F(FrameRendererTest, EndValuesFollowTheSameFormulas) {
  host_.in_data.shutter_angle = 0x10000;
  host_.reads_at_end = true;
  host_.end_time = 1000;
  host_.end = host_.start;
  host_.end.center_x = 40 << 16;
  host_.end.radius = 200 << 16;
  host_.end.intensity = 50 << 16;
  host_.end.softness = 10 << 16;
  host_.end.direction = 30 << 16;
  ASSERT_EQ(Render(32), PF_Err_NONE);
  const RayKernelParamsFloat& r = host_.record_float;
  // The diagonal sqrt(4^2 + 5^2) = 6.403..., times 200% / 32: float 0.400195271; the softness 10%
  // of that plus 1e-5: float 0.0400295258.
  EXPECT_EQ(r.end_radius, 0x1.99cccap-2f);
  EXPECT_EQ(r.end_softness, 0x1.47ecp-5f);
  EXPECT_EQ(r.end_intensity, 0.5f);
  EXPECT_EQ(r.end_center_x, 40.0f);
  // 30 degrees clockwise: cos 0.866025388 (float), sin -0.5.
  EXPECT_EQ(r.end_u_dx, 0x1.bb67aep-1f);
  EXPECT_EQ(r.end_v_dx, -0.5f);
  EXPECT_EQ(r.end_u_dy, 0.5f);
  EXPECT_EQ(r.end_v_dy, 0x1.bb67aep-1f);
}

// The kernel is kept as an untyped address so that one table can hold the functions of all three
// depths.
struct KernelCase {
  int depth;
  A_long shape;
  bool blurred;
  const void* kernel;
};

class KernelChoice : public FrameRendererTest, public ::testing::WithParamInterface<KernelCase> {};

// The twelve cases cover each combination of three depths, two shapes and blur on or off, so a
// swapped entry in the renderer's choice shows up as a wrong address.
TEST_P(KernelChoice, ByShapeBlurAndDepth) {
  const KernelCase& c = GetParam();
  host_.start.shape = host_.end.shape = c.shape;
  if (c.blurred) {
    host_.in_data.shutter_angle = 0x10000;
    host_.reads_at_end = true;
    host_.end_time = 1000;
    // Ten pixels of travel plan 9 samples, well clear of the threshold of 2 at which a blur kernel
    // is chosen.
    host_.end.center_x = host_.start.center_x + (10 << 16);
  }
  ASSERT_EQ(Render(c.depth), PF_Err_NONE);
  ASSERT_EQ(host_.iterations.size(), 1u);
  EXPECT_EQ(host_.iterations[0].depth, c.depth);
  EXPECT_EQ(host_.iterations[0].kernel, c.kernel);
}

// Deduces the function type, so kernels with different parameter types can all be turned into the
// address form that the host records.
template <class F>
const void* K(F* f) {
  return reinterpret_cast<const void*>(f);
}

INSTANTIATE_TEST_SUITE_P(
    All, KernelChoice,
    ::testing::Values(KernelCase{8, 1, false, K(RoundRays8)}, KernelCase{8, 2, false, K(SquareRays8)},
                      KernelCase{8, 1, true, K(RoundRaysBlur8)}, KernelCase{8, 2, true, K(SquareRaysBlur8)},
                      KernelCase{16, 1, false, K(RoundRays16)}, KernelCase{16, 2, false, K(SquareRays16)},
                      KernelCase{16, 1, true, K(RoundRaysBlur16)}, KernelCase{16, 2, true, K(SquareRaysBlur16)},
                      KernelCase{32, 1, false, K(RoundRaysFloat)}, KernelCase{32, 2, false, K(SquareRaysFloat)},
                      KernelCase{32, 1, true, K(RoundRaysBlurFloat)}, KernelCase{32, 2, true, K(SquareRaysBlurFloat)}),
    [](const auto& info) {
      return std::string(info.param.shape == kShapeRound ? "Round" : "Square") + (info.param.blurred ? "Blur" : "") +
             DepthBitsName(info.param.depth);
    });

// The four edges all differ, so a swapped edge shows. The progress end is the height, 7 - 2 = 5,
// not the bottom edge. The iterator gets no source world, because the kernels find the input
// through the record's sampling.src.
TEST_F(FrameRendererTest, IteratesTheExtentHintWithItsHeightAsProgressEnd) {
  host_.output.extent_hint = PF_Rect{1, 2, 4, 7};
  ASSERT_EQ(Render(16), PF_Err_NONE);
  ASSERT_EQ(host_.iterations.size(), 1u);
  const IterateCall& call = host_.iterations[0];
  EXPECT_EQ(call.progress_base, 0);
  EXPECT_EQ(call.progress_final, 5);
  EXPECT_EQ(call.src, nullptr);
  EXPECT_EQ(call.dst, &host_.output);
  EXPECT_EQ(call.area.left, 1);
  EXPECT_EQ(call.area.top, 2);
  EXPECT_EQ(call.area.right, 4);
  EXPECT_EQ(call.area.bottom, 7);
}

// The height here is 2^32 - 1, which does not fit an A_long; a plain subtraction would be signed
// overflow, which is undefined.
TEST_F(FrameRendererTest, ProgressEndOfAnExtremeExtentSaturates) {
  host_.output.extent_hint = PF_Rect{0, std::numeric_limits<A_long>::min(), 1, std::numeric_limits<A_long>::max()};
  ASSERT_EQ(Render(8), PF_Err_NONE);
  ASSERT_EQ(host_.iterations.size(), 1u);
  EXPECT_EQ(host_.iterations[0].progress_final, std::numeric_limits<A_long>::max());
}

// Add mode is set because a successful render would then composite, as the float suite test's log
// shows; the empty list is thus owed to the failure. The host's code must come back unchanged, so
// that a cancel stays a cancel.
TEST_F(FrameRendererTest, IteratorFailureSkipsTheComposite) {
  host_.start.transfer_mode = kTransferAdd;
  host_.iterate_result = PF_Err_INTERRUPT_CANCEL;
  EXPECT_EQ(Render(16), PF_Err_INTERRUPT_CANCEL);
  EXPECT_TRUE(host_.transfers.empty());
}

// 3 is neither the round shape (1) nor the square one (2). The forced composite error is what
// Render must return, which shows that the result of the last step reaches the caller even when no
// kernel ran.
TEST_F(FrameRendererTest, AnUnknownShapeDrawsNothingButComposites) {
  host_.start.shape = 3;
  host_.start.transfer_mode = kTransferScreen;
  host_.transfer_result = PF_Err_INTERNAL_STRUCT_DAMAGED;
  EXPECT_EQ(Render(8), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_TRUE(host_.iterations.empty());
  ASSERT_EQ(host_.transfers.size(), 1u);
  EXPECT_EQ(host_.transfers[0].mode.xfer, PF_Xfer_SCREEN);
}

// The whole log is compared, so the order counts: the iterator suite is acquired after the
// sampling suite and given back before the composite starts.
TEST_F(FrameRendererTest, TheFloatIteratorSuiteIsHeldForTheIterationOnly) {
  host_.start.transfer_mode = kTransferAdd;
  ASSERT_EQ(Render(32), PF_Err_NONE);
  const std::vector<std::string> want{"acquire PF SamplingFloat Suite",
                                      "acquire PF iterateFloat Suite",
                                      "iterate",
                                      "release PF iterateFloat Suite",
                                      "transfer",
                                      "release PF SamplingFloat Suite"};
  EXPECT_EQ(host_.log, want);  // the sampling suite goes with the command's context
}

TEST_F(FrameRendererTest, TheFloatIteratorSuiteIsReleasedWhenTheIterationFails) {
  host_.iterate_result = PF_Err_OUT_OF_MEMORY;
  EXPECT_EQ(Render(32), PF_Err_OUT_OF_MEMORY);
  // Exactly one release: zero would leak the suite on the error path, two would release it twice.
  EXPECT_EQ(host_.Count("release PF iterateFloat Suite"), 1);
}

struct MissingSuiteCase {
  int depth;
  const char* suite;
};

class MissingSuite : public FrameRendererTest, public ::testing::WithParamInterface<MissingSuiteCase> {};

// A missing suite is reported by throwing a PF_Err, not through the return value. With the float
// iterator suite missing, the sampling suite is already held when the throw happens and must be
// released on the way out.
TEST_P(MissingSuite, ThrowsBadCallbackParamAndHoldsNothing) {
  host_.missing_suites.insert(GetParam().suite);
  // Starts as no error, so a render that does not throw fails the check below.
  PF_Err thrown = PF_Err_NONE;
  try {
    Render(GetParam().depth);
  } catch (PF_Err code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(host_.iterations.empty());
  int acquired = 0, released = 0;
  for (const std::string& e : host_.log) {
    // The log also holds attempts that the host refused, and these need no release, so they are
    // left out of the count. substr(8) cuts off "acquire " to leave the suite's name.
    if (e.rfind("acquire ", 0) == 0 && host_.missing_suites.count(e.substr(8)) == 0) ++acquired;
    if (e.rfind("release ", 0) == 0) ++released;
  }
  EXPECT_EQ(acquired, released);
}

INSTANTIATE_TEST_SUITE_P(Suites, MissingSuite,
                         ::testing::Values(MissingSuiteCase{8, kPFSampling8Suite},
                                           MissingSuiteCase{16, kPFSampling16Suite},
                                           MissingSuiteCase{32, kPFSamplingFloatSuite},
                                           MissingSuiteCase{32, kPFIterateFloatSuite}),
                         [](const auto& info) { return DepthBitsName(info.param.depth) + TestName(info.param.suite); });

}  // namespace
}  // namespace lumivane::test
