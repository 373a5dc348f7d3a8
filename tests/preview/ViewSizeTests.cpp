// The sizes of the viewer's frames: the draft's downsampling and the boxes a full frame is averaged
// in, for the view the page draws the layer in. Expected values worked by hand from the rules.
#include <gtest/gtest.h>

#include "cli/preview/ViewSize.h"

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
                      DraftCase{"HdAtHalfWithoutView", 1920, 1080, {}, 2},
                      DraftCase{"UhdToAbout960Across", 3840, 2160, {}, 4},
                      // 1920 / 850 = 2.26 and 1080 / 478 = 2.26: 3 brings both under the view (640 x 360).
                      DraftCase{"HdInASmallerView", 1920, 1080, {850, 478}, 3},
                      DraftCase{"ViewLargerThanTheLayer", 1920, 1080, {4000, 3000}, 2},
                      // The taller side decides: 1080 / 100 = 10.8 needs 11, 1920 / 400 only 5.
                      DraftCase{"NarrowView", 1920, 1080, {400, 100}, 11},
                      DraftCase{"SmallLayerInAOnePixelViewStopsAtItsLongestSide", 300, 200, {1, 1}, 300},
                      DraftCase{"OnePixelViewStopsAtTheLargestDownsampling", 1920, 1080, {1, 1}, 1024}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReductionCase {
  const char* name;
  A_long width;
  A_long height;
  ViewSize view;
  int reduction;
  A_long sent_width;
  A_long sent_height;
};

class DisplayReductionFor : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(DisplayReductionFor, Frame) {
  const ReductionCase& c = GetParam();
  const int n = DisplayReduction(c.width, c.height, c.view);
  EXPECT_EQ(n, c.reduction);
  EXPECT_EQ(ReducedSide(c.width, n), c.sent_width);
  EXPECT_EQ(ReducedSide(c.height, n), c.sent_height);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayReductionFor,
                         ::testing::Values(ReductionCase{"UnknownViewSendsEveryPixel", 1920, 1080, {}, 1, 1920, 1080},
                                           ReductionCase{
                                               "ViewLargerSendsEveryPixel", 1920, 1080, {2000, 1200}, 1, 1920, 1080},
                                           // 2.26 times the view: boxes of 2 still cover it, boxes of 3 would not.
                                           ReductionCase{"HdInASmallerView", 1920, 1080, {850, 478}, 2, 960, 540},
                                           // The smaller ratio decides, so the view is covered both ways.
                                           ReductionCase{"WideView", 1920, 1080, {300, 500}, 2, 960, 540},
                                           // Boxes of 3: the last column of boxes two pixels wide (1001 = 333 x 3 + 2),
                                           // the last row one pixel high (700 = 233 x 3 + 1).
                                           ReductionCase{"PartialLastBox", 1001, 700, {333, 233}, 3, 334, 234}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
