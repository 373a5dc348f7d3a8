// The cross-platform frame set, rendered by the effect linked into this test, against the reference
// frames in the tree. It runs natively and, in the Windows cross build, under Wine, so both builds
// are held to the same frames, not only to each other.
#include <gtest/gtest.h>

#include <iterator>

#include "host/MainEntry.h"
#include "tests/support/FrameSet.h"
#include "tests/support/RawFrame.h"
#include "tests/support/ReferenceFrames.h"

namespace lumivane::test {
namespace {

TEST(ReferenceFrames, CoverEveryCaseOfTheFrameSetOnce) {
  ASSERT_EQ(std::size(kReferenceFrames), FrameCases().size());
  for (const FrameCase& c : FrameCases()) EXPECT_TRUE(ReferenceHashOf(c.name).has_value()) << c.name;
}

class ReferenceFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReferenceFrame, LinkedEffectRendersTheReferenceFrame) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(FrameHash(FrameOf(RenderCase(&MainEntry, c))), ReferenceHashOf(c.name));
}

// The host's sampler has a variant per instruction set; the frames are the same with each one
// this machine runs.
TEST_P(ReferenceFrame, EverySamplerVariantRendersTheReferenceFrame) {
  const FrameCase& c = GetParam();
  for (const standalone::SimdLevel level : standalone::AvailableSimdLevels()) {
    EXPECT_EQ(FrameHash(FrameOf(RenderCase(&MainEntry, c, level))), ReferenceHashOf(c.name))
        << standalone::SimdLevelName(level);
  }
}

INSTANTIATE_TEST_SUITE_P(FrameSet, ReferenceFrame, ::testing::ValuesIn(FrameCases()),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace lumivane::test
