// Whole frames through MainEntry and the standalone host: small frames of a uniform layer against
// the independent reference of the ray rules (tests/support/RayReference.h), both render paths,
// regions, downsampling and the host's bookkeeping after every command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "standalone/render/Downsample.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/RayReference.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
using namespace standalone;
namespace {

// The pointer argument is a tag: overload resolution picks the depth from its static type and
// nothing dereferences it, so callers can pass a null pointer of the right type. A new pixel type
// needs its own overload here before Uniform can build a layer of it.
constexpr PixelDepth DepthOfPixel(const PF_Pixel8*) { return PixelDepth::k8; }
constexpr PixelDepth DepthOfPixel(const PF_Pixel16*) { return PixelDepth::k16; }
constexpr PixelDepth DepthOfPixel(const PF_PixelFloat*) { return PixelDepth::kFloat; }

// A frame of a uniform layer: every sample reads the same pixel, so the reference needs no sampler.
struct Scene {
  A_long shape = kShapeRound;
  double radius = 100, softness = 50, intensity = 300;  // percent
  double cx = 2, cy = 1.5;                              // layer pixels at the shutter's opening
  double end_cx = 2, end_cy = 1.5;                      // and closing
  bool blur = false;                                    // a whole frame of shutter
};

// The scene's controls with the centre at (cx, cy).
RayControls ControlsAt(const Scene& s, double cx, double cy) {
  RayControls c;
  c.radius = s.radius;
  c.softness = s.softness;
  c.intensity = s.intensity;
  c.center_x = cx;
  c.center_y = cy;
  // Every shape value other than kShapeSquare makes a round reference.
  c.square = s.shape == kShapeSquare;
  return c;
}

// The rays the scene's frame must show at pixel (x, y) of a uniform layer `p` of w x h pixels.
template <class Pixel>
Pixel ExpectedRay(const Scene& s, const Pixel& p, A_long x, A_long y, double w, double h) {
  // The two geometries share radius, softness, intensity and shape; only the centre differs
  // between them. The layer's size goes in as well, so w and h must be those of the layer that was
  // rendered.
  const RayGeometry start = RayGeometryOf(ControlsAt(s, s.cx, s.cy), w, h);
  const RayGeometry end = RayGeometryOf(ControlsAt(s, s.end_cx, s.end_cy), w, h);
  // Each coordinate is narrowed to float before the subtraction, so the sample count comes from
  // single-precision movement. Subtracting in double and narrowing afterwards could round
  // differently and, close to a step of the count, pick another number of samples.
  const int samples = s.blur ? RayBlurSamples(static_cast<float>(s.end_cx) - static_cast<float>(s.cx),
                                              static_cast<float>(s.end_cy) - static_cast<float>(s.cy))
                             : 1;
  return RayOfUniformLayer(start, end, samples, p, x, y);
}

// Tests build a Scene, pass it to Apply, then call Render as often as they need. GoogleTest
// constructs a new fixture for each test, so the parameters, keyframes and settings left in one
// host cannot reach the next test.
class HostRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global setup runs before the parameter setup, and both before Apply writes any values. A
    // fatal failure here makes GoogleTest skip the test body, so no frame is rendered on a host
    // that was not set up.
    ASSERT_EQ(host_.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host_.ParamsSetup(), PF_Err_NONE);
    host_.settings().quality = PF_Quality_LO;
  }

  // Writes the scene into the host's parameters and shutter setting. It adds centre keyframes
  // without removing earlier ones, and each test calls it once on its own host; a second scene in
  // the same test would meet the keys of the first.
  void Apply(const Scene& s, A_long transfer_mode) {
    ParamStore& params = host_.params();
    ParamValue v;
    v.integer = s.shape;
    params.SetValue(kParamShape, v);
    v.integer = transfer_mode;
    params.SetValue(kParamTransferMode, v);
    // 16.16 fixed point: 100 percent becomes 6553600. The cast drops whatever lies below 1/65536,
    // but the values used in these tests, such as 1.5 or 2.5, are exact in that format, so the
    // effect and the double-precision reference start from the same numbers.
    v.fixed = static_cast<PF_Fixed>(s.radius * 65536);
    params.SetValue(kParamRadius, v);
    v.fixed = static_cast<PF_Fixed>(s.softness * 65536);
    params.SetValue(kParamWarpSoftness, v);
    v.fixed = static_cast<PF_Fixed>(s.intensity * 65536);
    params.SetValue(kParamIntensity, v);
    // Length of one frame in seconds. The cast comes before the division to keep the fraction: a
    // step of 1 at a scale of 24 gives 1/24, where integer division would give 0 and put both
    // keyframes at the same time.
    const double frame = static_cast<double>(host_.settings().time_step) / host_.settings().time_scale;
    ParamValue c;
    c.x = static_cast<PF_Fixed>(s.cx * 65536);
    c.y = static_cast<PF_Fixed>(s.cy * 65536);
    // The centre is keyed at time zero and one frame later, so the movement from (cx, cy) to
    // (end_cx, end_cy) takes exactly one frame, the span a fully open shutter covers.
    params.AddKeyframe(kParamCenter, 0.0, c);
    c.x = static_cast<PF_Fixed>(s.end_cx * 65536);
    c.y = static_cast<PF_Fixed>(s.end_cy * 65536);
    params.AddKeyframe(kParamCenter, frame, c);
    // 0x10000 is 1.0 in 16.16. With 0 the shutter has no duration and the movement between the
    // keys adds no blur.
    host_.settings().shutter_angle = s.blur ? 0x10000 : 0;
  }

  PF_Err Render(const HostWorld& layer, RenderPath path, HostWorld* out,
                std::optional<PF_LRect> region = std::nullopt) {
    FrameRequest request;
    // The request keeps only the address of the layer. A temporary passed as the argument is still
    // good, since it lives until the end of the full expression that calls Render.
    request.layer = &layer;
    request.path = path;
    request.region = region;
    const PF_Err err = host_.RenderFrame(request, out);
    // Checked before the error is returned, so a frame that fails must also have given back what
    // it took.
    ExpectBalanced();
    return err;
  }

  void ExpectBalanced() {
    // Parameters are compared as two counts, checkouts against checkins; layers and suites are
    // judged by how many are still held, which must be none once the frame is over.
    const HostCounters c = host_.counters();
    EXPECT_EQ(c.param_checkouts, c.param_checkins);
    EXPECT_EQ(c.layer_checkouts_held, 0);
    EXPECT_EQ(c.suites_held, 0);
  }

  Host host_{MainEntry};
};

// The default size of 5 x 4 is repeated as literals in Check, in its loops and in the reference's
// layer size; change them together.
template <class Pixel>
HostWorld Uniform(const Pixel& p, A_long w = 5, A_long h = 4) {
  // The null pointer only selects the DepthOfPixel overload, which ties the world's depth to the
  // pixel type that At uses below.
  HostWorld world(DepthOfPixel(static_cast<const Pixel*>(nullptr)), w, h);
  for (A_long y = 0; y < h; ++y)
    for (A_long x = 0; x < w; ++x) world.At<Pixel>(x, y) = p;
  return world;
}

struct UniformLayerCase {
  const char* name;
  A_long shape;
  bool blur;
  A_long transfer_mode;  // None or Add
};

// Six cases by three depths make eighteen tests, and each renders its scene through both paths
// against the same reference.
class RaysOfAUniformLayer : public HostRender, public ::testing::WithParamInterface<UniformLayerCase> {
 protected:
  // Returns void because the ASSERT macros leave the function with a bare return.
  template <class Pixel>
  void Check(const Pixel& colour) {
    const UniformLayerCase& c = GetParam();
    Scene s;
    s.shape = c.shape;
    s.blur = c.blur;
    if (c.blur) {
      // Only x moves; cy and end_cy keep their common default of 1.5, so the travel is 4.0 - 1.0 =
      // 3 pixels along one axis.
      s.cx = 1.0;
      s.end_cx = 4.0;  // 3 px of travel: three sub-samples
    }
    Apply(s, c.transfer_mode);
    const HostWorld layer = Uniform(colour);
    for (RenderPath path : {RenderPath::kSmart, RenderPath::kLegacy}) {
      HostWorld out;
      ASSERT_EQ(Render(layer, path, &out), PF_Err_NONE);
      // The size checks are fatal because the loops below index the output as 5 x 4 and would read
      // outside a smaller world.
      ASSERT_EQ(out.width(), 5);
      ASSERT_EQ(out.height(), 4);
      for (A_long y = 0; y < 4; ++y) {
        for (A_long x = 0; x < 5; ++x) {
          Pixel want = ExpectedRay(s, colour, x, y, 5.0, 4.0);
          // Under Add the frame is the layer composited over its own rays, so the reference ray is
          // only the lower operand and the layer's colour goes on top of it.
          if (c.transfer_mode == kTransferAdd) want = ReferenceAdd(colour, want);
          EXPECT_EQ(out.At<Pixel>(x, y), want) << "at " << x << "," << y;
        }
      }
    }
  }
};

TEST_P(RaysOfAUniformLayer, EightBit) { Check(PF_Pixel8{200, 100, 50, 250}); }
// Sixteen-bit channels run to 32768, not 65535, so this blue sits at full scale.
TEST_P(RaysOfAUniformLayer, SixteenBit) { Check(PF_Pixel16{25000, 12000, 600, 32768}); }
TEST_P(RaysOfAUniformLayer, Float) { Check(PF_PixelFloat{0.75f, 0.5f, 0.25f, 1.0f}); }

INSTANTIATE_TEST_SUITE_P(Frames, RaysOfAUniformLayer,
                         ::testing::Values(UniformLayerCase{"Round", kShapeRound, false, kTransferNone},
                                           UniformLayerCase{"Square", kShapeSquare, false, kTransferNone},
                                           UniformLayerCase{"RoundBlurred", kShapeRound, true, kTransferNone},
                                           UniformLayerCase{"SquareBlurred", kShapeSquare, true, kTransferNone},
                                           UniformLayerCase{"RoundAdd", kShapeRound, false, kTransferAdd},
                                           UniformLayerCase{"SquareBlurredAdd", kShapeSquare, true, kTransferAdd}),
                         [](const auto& info) { return std::string(info.param.name); });

// A layer with structure, for comparisons between paths and depths.
HostWorld Pattern(PixelDepth depth, A_long w, A_long h) {
  HostWorld world(depth, w, h);
  for (A_long y = 0; y < h; ++y) {
    for (A_long x = 0; x < w; ++x) {
      // Red changes only with x, green only with y, blue along the diagonals and alpha with both,
      // so a shift on either axis shows up. At (7, 3) alpha is (259 + 33) % 256 = 36, red 91,
      // green 87 and blue 70.
      const int a = (x * 37 + y * 11) % 256, r = (x * 13) % 256, g = (y * 29) % 256, b = ((x + y) * 7) % 256;
      if (depth == PixelDepth::k8) {
        world.At<PF_Pixel8>(x, y) = PF_Pixel8{A_u_char(a), A_u_char(r), A_u_char(g), A_u_char(b)};
      } else if (depth == PixelDepth::k16) {
        // Scales 0..255 to 0..32768, adding 127 to round to the nearest step: 255 gives 32768 and
        // 128 gives 16448. The largest product is about 8.4 million, well within an int.
        auto wide = [](int c) { return A_u_short((c * 32768 + 127) / 255); };
        world.At<PF_Pixel16>(x, y) = PF_Pixel16{wide(a), wide(r), wide(g), wide(b)};
      } else {
        world.At<PF_PixelFloat>(x, y) = PF_PixelFloat{a / 255.0f, r / 255.0f, g / 255.0f, b / 255.0f};
      }
    }
  }
  return world;
}

class PathsAgree : public HostRender, public ::testing::WithParamInterface<PixelDepth> {};

TEST_P(PathsAgree, SmartLegacyAndRegionsGiveTheSamePixels) {
  // Overrides the low quality that SetUp chose; it has to be set before the first Render.
  host_.settings().quality = PF_Quality_HI;
  Scene s;
  s.shape = kShapeSquare;
  // The centre travels 11 pixels right and 7 up during the frame, so the paths are compared with
  // blur on both axes.
  s.cx = 20;
  s.cy = 12;
  s.end_cx = 31;
  s.end_cy = 5;
  s.blur = true;
  s.radius = 900;
  Apply(s, kTransferScreen);
  const HostWorld layer = Pattern(GetParam(), 41, 29);
  HostWorld smart, legacy, region;
  ASSERT_EQ(Render(layer, RenderPath::kSmart, &smart), PF_Err_NONE);
  ASSERT_EQ(Render(layer, RenderPath::kLegacy, &legacy), PF_Err_NONE);
  EXPECT_TRUE(SameWorldBytes(smart, legacy));
  // A region away from the origin: the effect places its pixels by the output's origin.
  ASSERT_EQ(Render(layer, RenderPath::kSmart, &region, PF_LRect{7, 3, 30, 21}), PF_Err_NONE);
  // The region's world is addressed below with whole-frame coordinates: it has the full 41 x 29
  // size, and the region's pixels stand at their usual places in it.
  const std::size_t pixel = BytesPerPixel(GetParam());
  for (A_long y = 0; y < 29; ++y) {
    for (A_long x = 0; x < 41; ++x) {
      // Right and bottom are exclusive: x runs from 7 to 29 and y from 3 to 20, which makes 23 x
      // 18 pixels.
      const bool inside = x >= 7 && x < 30 && y >= 3 && y < 21;
      const unsigned char* got = RowBytesOf(region, y) + x * pixel;
      const unsigned char* want = RowBytesOf(legacy, y) + x * pixel;
      if (inside) {
        EXPECT_EQ(std::memcmp(got, want, pixel), 0) << "at " << x << "," << y;
      } else {
        // Outside the region every byte must be zero, so a nonzero pixel written one column or row
        // too far fails here.
        for (std::size_t i = 0; i < pixel; ++i) EXPECT_EQ(got[i], 0) << "outside at " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, PathsAgree, ::testing::Values(PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat),
                         [](const auto& info) { return DepthBitsName(static_cast<int>(info.param)); });

TEST_F(HostRender, DepthsAgreeWithinQuantization) {
  Scene s;
  s.cx = 2.5;
  s.cy = 2;
  s.intensity = 80;  // no brightening, so 8-bit and 16-bit alphas stay below full scale
  Apply(s, kTransferNone);
  HostWorld out8, out16, outf;
  ASSERT_EQ(Render(Uniform(PF_Pixel8{255, 255, 128, 0}), RenderPath::kSmart, &out8), PF_Err_NONE);
  ASSERT_EQ(Render(Uniform(PF_Pixel16{32768, 32768, 16448, 0}), RenderPath::kSmart, &out16), PF_Err_NONE);
  ASSERT_EQ(Render(Uniform(PF_PixelFloat{1.0f, 1.0f, 128.0f / 255.0f, 0}), RenderPath::kSmart, &outf), PF_Err_NONE);
  for (A_long y = 0; y < 4; ++y) {
    for (A_long x = 0; x < 5; ++x) {
      // The float frame has no integer steps, so it serves as the reference for both other depths.
      // The extra 1e-6 in the tolerances leaves room for float rounding in the divisions.
      const float a = outf.At<PF_PixelFloat>(x, y).alpha;
      // Truncation loses at most one step of each integer depth.
      EXPECT_NEAR(out8.At<PF_Pixel8>(x, y).alpha / 255.0f, a, 1.0f / 255.0f + 1e-6f);
      EXPECT_NEAR(out16.At<PF_Pixel16>(x, y).alpha / 32768.0f, a, 1.0f / 32768.0f + 1e-6f);
      // Green is compared exactly: in this scene the fade is carried by alpha alone and the colour
      // stays that of the layer. 16448 is 128 on the 16-bit scale.
      EXPECT_EQ(out8.At<PF_Pixel8>(x, y).green, 128);
      EXPECT_EQ(out16.At<PF_Pixel16>(x, y).green, 16448);
    }
  }
}

TEST_F(HostRender, HalfResolutionRendersTheDownsampledLayer) {
  // Set before Apply and both renders, so the two paths work from the same reduced grid.
  host_.settings().downsample_x = host_.settings().downsample_y = PF_RationalScale{1, 2};
  Apply(Scene{}, kTransferAdd);
  HostWorld smart, legacy;
  const HostWorld layer = Pattern(PixelDepth::k16, 9, 6);
  ASSERT_EQ(Render(layer, RenderPath::kSmart, &smart), PF_Err_NONE);
  ASSERT_EQ(Render(layer, RenderPath::kLegacy, &legacy), PF_Err_NONE);
  EXPECT_EQ(smart.width(), 5);  // ceil(9 / 2)
  EXPECT_EQ(smart.height(), 3);
  EXPECT_TRUE(SameWorldBytes(smart, legacy));
}

// A layer downsampled once by the caller renders as the host's own downsampling each frame does.
TEST_F(HostRender, AKeptReducedLayerGivesTheSameFrame) {
  host_.settings().downsample_x = host_.settings().downsample_y = PF_RationalScale{1, 3};
  Apply(Scene{}, kTransferAdd);
  const HostWorld layer = Pattern(PixelDepth::k8, 11, 7);
  HostWorld each_frame, kept;
  ASSERT_EQ(Render(layer, RenderPath::kSmart, &each_frame), PF_Err_NONE);
  // Must use the same factors as the host settings above, because the frame is still sized by
  // those settings while the pixels come from this world.
  const HostWorld reduced = Downsample(layer, PF_RationalScale{1, 3}, PF_RationalScale{1, 3});
  // Filled in by hand because Render has no argument for a reduced layer. Both worlds must outlive
  // the RenderFrame call, as the request holds only their addresses.
  FrameRequest request;
  request.layer = &layer;
  request.reduced_layer = &reduced;
  ASSERT_EQ(host_.RenderFrame(request, &kept), PF_Err_NONE);
  // Render makes this check itself; a direct call to RenderFrame has to ask for it.
  ExpectBalanced();
  EXPECT_EQ(kept.width(), 4);  // ceil(11 / 3)
  EXPECT_TRUE(SameWorldBytes(each_frame, kept));
}

// The box filter, worked by hand: alpha is the block mean, colour the alpha-weighted mean,
// both rounded half up.
TEST(Downsample, AveragesBlocksWeightedByAlpha) {
  HostWorld layer(PixelDepth::k8, 3, 2);
  layer.At<PF_Pixel8>(0, 0) = {255, 100, 0, 0};
  layer.At<PF_Pixel8>(1, 0) = {0, 0, 0, 77};
  layer.At<PF_Pixel8>(2, 0) = {255, 50, 0, 0};
  layer.At<PF_Pixel8>(0, 1) = {255, 200, 0, 0};
  layer.At<PF_Pixel8>(1, 1) = {128, 255, 0, 0};
  // Fully transparent, so its colour has no weight: red in the last column stays 50 * 255 / 255 =
  // 50, where a plain mean with this 9 would give 29.5 and round to 30.
  layer.At<PF_Pixel8>(2, 1) = {0, 9, 9, 9};
  const HostWorld half = Downsample(layer, {1, 2}, {1, 2});
  ASSERT_EQ(half.width(), 2);
  ASSERT_EQ(half.height(), 1);
  // (255 + 0 + 255 + 128) / 4 = 159.5 -> 160; (100*255 + 200*255 + 255*128) / 638 = 171.07 -> 171.
  EXPECT_EQ(half.At<PF_Pixel8>(0, 0).alpha, 160);
  EXPECT_EQ(half.At<PF_Pixel8>(0, 0).red, 171);
  EXPECT_EQ(half.At<PF_Pixel8>(0, 0).blue, 0);  // the transparent pixel's blue does not count
  // The last column alone: 255/2 = 127.5 -> 128, red 50.
  EXPECT_EQ(half.At<PF_Pixel8>(1, 0).alpha, 128);
  EXPECT_EQ(half.At<PF_Pixel8>(1, 0).red, 50);
  EXPECT_EQ(half.At<PF_Pixel8>(1, 0).green, 0);
}

// A factor of 2/3: output index i covers the full-resolution indices from floor(i * 3 / 2) up to
// floor((i + 1) * 3 / 2), so a 3x3 layer gives 2x2, the first row and column one pixel wide, the
// second two. Worked by hand.
TEST(Downsample, TwoThirdsCoverOneThenTwoPixels) {
  HostWorld layer(PixelDepth::k8, 3, 3);
  layer.At<PF_Pixel8>(0, 0) = {200, 10, 20, 30};
  layer.At<PF_Pixel8>(1, 0) = {100, 40, 0, 0};
  layer.At<PF_Pixel8>(2, 0) = {50, 100, 0, 0};
  layer.At<PF_Pixel8>(0, 1) = {10, 0, 0, 200};
  layer.At<PF_Pixel8>(1, 1) = {255, 255, 0, 0};
  layer.At<PF_Pixel8>(2, 1) = {0, 99, 99, 99};
  layer.At<PF_Pixel8>(0, 2) = {30, 0, 0, 100};
  layer.At<PF_Pixel8>(1, 2) = {255, 0, 0, 0};
  // With alpha 1 this green weighs 255 out of 511, about 0.499, just short of the half that would
  // round up to 1.
  layer.At<PF_Pixel8>(2, 2) = {1, 0, 255, 0};
  const HostWorld reduced = Downsample(layer, {2, 3}, {2, 3});
  ASSERT_EQ(reduced.width(), 2);
  ASSERT_EQ(reduced.height(), 2);
  const std::vector<PF_Pixel8> expected = {
      {200, 10, 20, 30},  // (0,0) alone
      {75, 60, 0, 0},     // (1..2, 0): alpha 150/2; red (40*100 + 100*50) / 150
      {20, 0, 0, 125},    // (0, 1..2): alpha 40/2; blue (200*10 + 100*30) / 40
      {128, 127, 0, 0},   // alpha 511/4 = 127.75; red 255*255/511 = 127.25; green 255/511 rounds to 0
  };
  // Listed row by row, the same order as the expected pixels, since the vectors are compared
  // position by position.
  const std::vector<PF_Pixel8> got = {reduced.At<PF_Pixel8>(0, 0), reduced.At<PF_Pixel8>(1, 0),
                                      reduced.At<PF_Pixel8>(0, 1), reduced.At<PF_Pixel8>(1, 1)};
  EXPECT_EQ(got, expected);
}

TEST(Downsample, RefusesFactorsOutsideZeroToOne) {
  // In order: zero, a factor above one, a zero denominator and a negative factor.
  for (PF_RationalScale f :
       {PF_RationalScale{0, 1}, PF_RationalScale{3, 2}, PF_RationalScale{1, 0}, PF_RationalScale{-1, 2}}) {
    EXPECT_THROW(DownsampledSize(10, f), std::invalid_argument);
  }
  // 10 / 3 is rounded up to 4, while 9 * 2 / 3 is exactly 6 and must not gain a pixel.
  EXPECT_EQ(DownsampledSize(10, {1, 3}), 4);
  EXPECT_EQ(DownsampledSize(9, {2, 3}), 6);
}

}  // namespace
}  // namespace lumivane::test
