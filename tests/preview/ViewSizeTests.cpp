// The sizes of the viewer's frames: the draft's downsampling and the scale a full frame is sent at,
// for the view the page draws the layer in. Expected values worked by hand from the rules.
#include <gtest/gtest.h>

#include "cli/preview/ViewSize.h"
#include "standalone/render/Downsample.h"

namespace lumivane::test {
using namespace cli::preview;
namespace {

struct DraftCase {
  const char* name;
  A_long width;
  A_long height;
  ViewSize view;
  int factor;
};

class DraftDownsampleFor : public ::testing::TestWithParam<DraftCase> {};

TEST_P(DraftDownsampleFor, Layer) {
  const DraftCase& c = GetParam();
  EXPECT_EQ(DraftDownsample(c.width, c.height, c.view), c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DraftDownsampleFor,
    ::testing::Values(DraftCase{"SmallLayerRendersInFull", 255, 100, {}, 1}, DraftCase{"AtLeastHalf", 512, 288, {}, 2},
                      // 1280 x 720 at 1/2 is 640 x 360, just the most a draft may have.
                      DraftCase{"HdReadyAtHalf", 1280, 720, {}, 2},
                      // 1281 x 721 at 1/2 is 641 x 361 (the sides rounded up), one row and column too many.
                      DraftCase{"OnePixelMoreNeedsAThird", 1281, 721, {}, 3},
                      // 960 x 540 at 1/2 is too many; 640 x 360 at 1/3 is just right.
                      DraftCase{"HdAtAThirdWithoutView", 1920, 1080, {}, 3},
                      // 1/4 gives 960 x 540 and 1/5 768 x 432, both too many; 1/6 gives 640 x 360.
                      DraftCase{"UhdAtASixth", 3840, 2160, {}, 6},
                      // 4:3 at 1/2 is 720 x 540, too many; 1/3 gives 480 x 360.
                      DraftCase{"FourByThreeAtAThird", 1440, 1080, {}, 3},
                      // 1920 / 850 = 2.26 and 1080 / 478 = 2.26: 3 brings both under the view (640 x 360).
                      DraftCase{"HdInASmallerView", 1920, 1080, {850, 478}, 3},
                      // The picture in a 1920 x 1080 window: 1/2 would fit it, but 960 x 540 is too many,
                      // so 1/3, as in a smaller window.
                      DraftCase{"HdInALargeWindowsView", 1920, 1080, {1495, 841}, 3},
                      DraftCase{"ViewLargerThanTheLayer", 1920, 1080, {4000, 3000}, 3},
                      // The taller side decides: 1080 / 100 = 10.8 needs 11, 1920 / 400 only 5.
                      DraftCase{"NarrowView", 1920, 1080, {400, 100}, 11},
                      DraftCase{"SmallLayerInAOnePixelViewStopsAtItsLongestSide", 300, 200, {1, 1}, 300},
                      DraftCase{"OnePixelViewStopsAtTheLargestDownsampling", 1920, 1080, {1, 1}, 1024}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScaleCase {
  const char* name;
  A_long width;
  A_long height;
  ViewSize view;
  A_long num;
  A_u_long den;
  A_long sent_width;
  A_long sent_height;
};

class DisplayScaleFor : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DisplayScaleFor, Frame) {
  const ScaleCase& c = GetParam();
  const PF_RationalScale scale = DisplayScale(c.width, c.height, c.view);
  EXPECT_EQ(scale.num, c.num);
  EXPECT_EQ(scale.den, c.den);
  EXPECT_EQ(standalone::DownsampledSize(c.width, scale), c.sent_width);
  EXPECT_EQ(standalone::DownsampledSize(c.height, scale), c.sent_height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayScaleFor,
    ::testing::Values(ScaleCase{"UnknownViewSendsEveryPixel", 1920, 1080, {}, 1, 1, 1920, 1080},
                      ScaleCase{"ViewLargerSendsEveryPixel", 1920, 1080, {2000, 1200}, 1, 1, 1920, 1080},
                      // One side as large as the frame's: that side needs every pixel, so all are sent.
                      ScaleCase{"ViewAsTallAsTheFrame", 1920, 1080, {1000, 1080}, 1, 1, 1920, 1080},
                      // 850 / 1920 = 0.4427 against 478 / 1080 = 0.4426: the width decides, and the height
                      // comes to ceil(1080 x 850 / 1920) = ceil(478.1) = 479.
                      ScaleCase{"HdInASmallerView", 1920, 1080, {850, 478}, 850, 1920, 850, 479},
                      // Between half and whole size, where boxes of whole pixels would send every one:
                      // 1500 / 1920 = 0.78125 against 844 / 1080 = 0.78148, the height decides, and the
                      // width comes to ceil(1920 x 844 / 1080) = ceil(1500.4) = 1501.
                      ScaleCase{"HdInALargerView", 1920, 1080, {1500, 844}, 844, 1080, 1501, 844},
                      // 300 / 1920 = 0.16 against 500 / 1080 = 0.46: the larger scale, so the view is covered
                      // both ways: ceil(1920 x 500 / 1080) = ceil(888.9) = 889.
                      ScaleCase{"WideView", 1920, 1080, {300, 500}, 500, 1080, 889, 500}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
