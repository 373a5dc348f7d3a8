// NaN and infinite samples through the command: a float layer's are set to 0 (with negative
// alphas) before they can spread along the rays; a float render that overflows is written with
// the file type's largest finite value; each told in one warning line; --keep-nonfinite keeps
// them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/ImageFiles.h"
#include "cli/NonFinitePixels.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

constexpr int kWidth = 64, kHeight = 48;

// A float layer of dim opaque colour, with `mark` applied to the samples of pixel (x, y).
template <class Mark>
std::string FloatLayer(const ScratchFolder& folder, const char* name, Mark mark) {
  RawImage layer{kWidth, kHeight, 4, {}, false};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float pixel[4] = {0.2f + 0.01f * static_cast<float>(x % 10), 0.3f, 0.05f * static_cast<float>(y % 5), 1.0f};
      mark(x, y, pixel);
      layer.samples.insert(layer.samples.end(), pixel, pixel + 4);
    }
  }
  const std::string path = folder.File(name);
  WriteRawImage(path, layer, SampleType::kFloat, false);
  return path;
}

struct Census {
  int non_finite = 0;
  int negative_alpha = 0;
  int at = 0;  // samples equal to the value asked about
};

Census Count(const RawImage& image, float value) {
  Census census;
  for (std::size_t i = 0; i < image.samples.size(); ++i) {
    const float s = image.samples[i];
    census.non_finite += std::isfinite(s) ? 0 : 1;
    census.negative_alpha += (i % 4 == 3 && s < 0) ? 1 : 0;
    census.at += s == value ? 1 : 0;
  }
  return census;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

const std::vector<std::string> kRaysFromTheCentre = {"--depth", "32", "--set", "center=32,24", "--quiet"};

RunResult Render(const std::string& input, const std::string& output, std::vector<std::string> flags) {
  std::vector<std::string> args = {"render", input, "-o", output};
  args.insert(args.end(), kRaysFromTheCentre.begin(), kRaysFromTheCentre.end());
  args.insert(args.end(), flags.begin(), flags.end());
  return RunLumivane(args);
}

TEST(ContainedFileSample, OutOfRangeTakesTheLargestFiniteValueWithItsSign) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float value, largest, written;
    bool changed;
  } const cases[] = {
      {kInf, kLargestFloat, kLargestFloat, true},
      {-kInf, kLargestFloat, -kLargestFloat, true},
      {std::numeric_limits<float>::quiet_NaN(), kLargestFloat, 0.0f, true},
      {70000.0f, kLargestHalf, 65504.0f, true},
      {-70000.0f, kLargestHalf, -65504.0f, true},
      {65504.0f, kLargestHalf, 65504.0f, false},
      {-2.5f, kLargestHalf, -2.5f, false},
      {kLargestFloat, kLargestFloat, kLargestFloat, false},
  };
  for (const Case& c : cases) {
    std::int64_t changed = 0;
    EXPECT_EQ(ContainedFileSample(c.value, c.largest, changed), c.written) << c.value;
    EXPECT_EQ(changed, c.changed ? 1 : 0) << c.value;
  }
}

// The test that lets a row skip containment: every sample within the range, its ends included;
// one sample beyond (at either end of a row long enough to be tested several at a time), NaN or
// infinite makes the row go through ContainedFileSample.
TEST(AllSamplesWithin, OneSampleBeyondAnywhereInTheRowSendsItToContainment) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::size_t at;  // where the odd sample goes in a row of 37 samples of 1.5
    float value;
    bool within;
  } const cases[] = {
      {0, 65504.0f, true}, {36, -65504.0f, true}, {0, 65505.0f, false}, {36, 70000.0f, false}, {17, -70000.0f, false},
      {36, kNaN, false},   {0, kNaN, false},      {20, kInf, false},    {35, -kInf, false},
  };
  for (const Case& c : cases) {
    std::vector<float> row(37, 1.5f);
    row[c.at] = c.value;
    EXPECT_EQ(AllSamplesWithin(row.data(), row.size(), kLargestHalf), c.within) << c.value << " at " << c.at;
  }
  EXPECT_TRUE(AllSamplesWithin(nullptr, 0, kLargestHalf));
}

TEST(NonFinite, ANanPatchInTheLayerBecomesZeroInsteadOfFillingTheFrame) {
  ScratchFolder folder;
  const std::string input = FloatLayer(folder, "patch.exr", [](int x, int y, float* p) {
    if (x >= 28 && x < 36 && y >= 20 && y < 28) std::fill(p, p + 4, std::numeric_limits<float>::quiet_NaN());
  });
  for (const char* mode : {"none", "add"}) {
    SCOPED_TRACE(mode);
    const std::string output = folder.File(std::string("rays-") + mode + ".exr");
    const RunResult run = Render(input, output, {"--set", std::string("transfer-mode=") + mode});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Count(ReadRawImage(output), 0).non_finite, 0);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "warning: input '" + input + "': 64 pixels with NaN")) << run.err;
  }
  // Kept when asked: then the patch spreads along the rays, as it did before.
  const std::string kept = folder.File("kept.exr");
  const RunResult run = Render(input, kept, {"--set", "transfer-mode=none", "--keep-nonfinite"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_GT(Count(ReadRawImage(kept), 0).non_finite, 64 * 4);
  EXPECT_EQ(run.err, "");
}

TEST(NonFinite, NegativeInfinityAndNegativeAlphaInTheLayerBecomeZero) {
  ScratchFolder folder;
  const std::string input = FloatLayer(folder, "negative.exr", [](int x, int y, float* p) {
    if (x == 32 && y == 24) {
      p[0] = -std::numeric_limits<float>::infinity();
      p[3] = -0.5f;
    }
  });
  const std::string output = folder.File("rays.exr");
  const RunResult run = Render(input, output, {"--set", "transfer-mode=none"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Census census = Count(ReadRawImage(output), 0);
  EXPECT_EQ(census.non_finite, 0);
  EXPECT_EQ(census.negative_alpha, 0);
  EXPECT_TRUE(Contains(run.err, "1 pixel with NaN or infinite samples or a negative alpha, set to 0")) << run.err;
}

// A layer read in several bands of rows on several threads at once (4099-pixel rows of half or
// float samples give 32-row bands, so 150 rows make five): the pixels are contained as they are
// read, whichever thread reads their band, and counted once each in the warning.
TEST(NonFinite, ALayerReadInBandsOnSeveralThreadsIsContainedAndCountedWhole) {
  constexpr int kTallWidth = 4099, kTallHeight = 150;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Ten marked pixels, one every 16 rows (two in each band), each with one bad sample: NaN red,
  // infinite green, negative infinite blue, or a negative alpha in turn.
  const auto marked = [](int x, int y) { return y % 16 == 5 && x == (y * 13) % kTallWidth; };
  const auto bad_channel = [](int y) { return (y / 16) % 4; };  // red, green, blue, alpha
  const float bad_values[4] = {kNaN, kInf, -kInf, -0.5f};
  constexpr float kColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};  // alpha 1: the premultiplied file holds these
  ScratchFolder folder;
  for (const SampleType type : {SampleType::kHalf, SampleType::kFloat}) {
    const char* name = type == SampleType::kHalf ? "tall-half.exr" : "tall-float.exr";
    SCOPED_TRACE(name);
    RawImage layer{kTallWidth, kTallHeight, 4, {}, false};
    for (int y = 0; y < kTallHeight; ++y) {
      for (int x = 0; x < kTallWidth; ++x) {
        float pixel[4] = {kColour[0], kColour[1], kColour[2], kColour[3]};
        if (marked(x, y)) pixel[bad_channel(y)] = bad_values[bad_channel(y)];
        layer.samples.insert(layer.samples.end(), pixel, pixel + 4);
      }
    }
    const std::string path = folder.File(name);
    WriteRawImage(path, layer, type, false);

    testing::internal::CaptureStderr();
    const LayerFile read = ReadLayer(path, ChooseInputLayer(path), standalone::PixelDepth::kFloat);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "lumivane: warning: input '" + path +
                       "': 10 pixels with NaN or infinite samples or a negative alpha, set to 0 (--keep-nonfinite "
                       "keeps them)\n");
    int wrong = 0;
    for (int y = 0; y < kTallHeight && wrong < 3; ++y) {
      for (int x = 0; x < kTallWidth && wrong < 3; ++x) {
        float expected[4] = {kColour[0], kColour[1], kColour[2], kColour[3]};
        if (marked(x, y)) expected[bad_channel(y)] = 0.0f;
        const PF_PixelFloat& p = read.world.At<PF_PixelFloat>(x, y);
        const float got[4] = {p.red, p.green, p.blue, p.alpha};
        if (!std::equal(got, got + 4, expected)) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got[0] << ", " << got[1] << ", " << got[2] << ", "
                        << got[3];
          ++wrong;
        }
      }
    }

    // Kept when asked: the bad samples come through as they are, without a word.
    testing::internal::CaptureStderr();
    const LayerFile kept = ReadLayer(path, ChooseInputLayer(path), standalone::PixelDepth::kFloat, NonFinite::kKeep);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::isnan(kept.world.At<PF_PixelFloat>((5 * 13) % kTallWidth, 5).red));
    EXPECT_EQ(kept.world.At<PF_PixelFloat>((21 * 13) % kTallWidth, 21).green, kInf);
    EXPECT_EQ(kept.world.At<PF_PixelFloat>((53 * 13) % kTallWidth, 53).alpha, -0.5f);
  }
}

TEST(NonFinite, AnOverflowingRenderIsWrittenAsTheLargestFiniteValue) {
  ScratchFolder folder;
  // One huge, finite pixel at the centre: brightened rays from it pass the float range.
  const std::string input = FloatLayer(folder, "huge.exr", [](int x, int y, float* p) {
    if (x == 32 && y == 24) std::fill(p, p + 3, 1e38f);
  });
  const std::vector<std::string> bright = {"--set", "intensity=10000",  "--set", "allow-brightening=on",
                                           "--set", "transfer-mode=add"};
  struct Case {
    const char* bits;
    float largest;  // of the file's type
  } const cases[] = {{"32", std::numeric_limits<float>::max()}, {"16", 65504.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string output = folder.File(std::string("rays") + c.bits + ".exr");
    std::vector<std::string> flags = bright;
    flags.insert(flags.end(), {"--bits", c.bits});
    const RunResult run = Render(input, output, flags);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Census census = Count(ReadRawImage(output), c.largest);
    EXPECT_EQ(census.non_finite, 0);
    EXPECT_GT(census.at, 0) << "overflowed samples hold the largest finite value";
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "warning: output '" + output + "': ")) << run.err;
  }
  // Kept when asked: the file then holds the infinities.
  const std::string kept = folder.File("kept.exr");
  std::vector<std::string> flags = bright;
  flags.push_back("--keep-nonfinite");
  const RunResult run = Render(input, kept, flags);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_GT(Count(ReadRawImage(kept), 0).non_finite, 0);
}

}  // namespace
}  // namespace lumivane::test
