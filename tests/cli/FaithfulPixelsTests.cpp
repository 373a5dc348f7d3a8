// The command keeps what a file's pixels hold: float values above 1.0 through every transfer mode,
// and every value of a 16-bit file where the effect leaves a pixel alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

// --- values above 1.0 survive in EXR ---

// A half-float EXR, transparent but for an opaque disc of colour (4, 3, 2): a light source.
constexpr int kSide = 24;
constexpr int kMiddle = 12;
constexpr float kLight[3] = {4.0f, 3.0f, 2.0f};

bool InDisc(int x, int y) { return (x - kMiddle) * (x - kMiddle) + (y - kMiddle) * (y - kMiddle) <= 8 * 8; }

RawImage LightSource() {
  RawImage image{kSide, kSide, 4, {}};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (InDisc(x, y)) {
        image.samples.insert(image.samples.end(), {kLight[0], kLight[1], kLight[2], 1.0f});  // premultiplied by 1
      } else {
        image.samples.insert(image.samples.end(), {0.0f, 0.0f, 0.0f, 0.0f});
      }
    }
  }
  return image;
}

struct HdrCase {
  const char* mode;
  const char* intensity;
};

class HdrComposite : public ::testing::TestWithParam<HdrCase> {};

// The default radius is a fraction of a pixel on so small a layer, so every ray samples the disc
// near its middle: the rays are the light's colour with the ray alpha a (allow-brightening off).
// With the source opaque over them, worked from the blending rules with cs = cb = c, as = 1, ab = a:
//   None     the rays alone: c, alpha a (c * a, a premultiplied in the file)
//   Add      c * 1 + c * a, alpha min(1, 1 + a) = 1
//   Lighten  (1 - a) * c + a * max(c, c) = c, alpha 1
//   Screen   (1 - a) * c + a * c = c, alpha 1 (c + c - c * c would be negative for c > 2)
// a is read from the None render of the same frame.
TEST_P(HdrComposite, ValuesAboveOneSurviveInExr) {
  const HdrCase& c = GetParam();
  ScratchFolder folder;
  const std::string input = folder.File("light.exr");
  WriteRawImage(input, LightSource(), SampleType::kHalf, false);
  const auto render = [&](const std::string& mode) {
    const std::string output = folder.File(mode + ".exr");
    // 32-bit float files, so that the products are compared at float precision (a half-float
    // input is otherwise written as half floats).
    const RunResult run = RunLumivane({"render", input, "-o", output, "--quiet", "--bits", "32", "--set",
                                       "center=12,12", "--set", "allow-brightening=off", "--set",
                                       std::string("intensity=") + c.intensity, "--set", "transfer-mode=" + mode});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.exit_code == 0 ? ReadRawImage(output) : RawImage{};
  };
  const RawImage rays = render("none");
  const RawImage out = render(c.mode);
  ASSERT_EQ(rays.samples.size(), std::size_t(kSide) * kSide * 4);
  ASSERT_EQ(out.samples.size(), rays.samples.size());

  const std::string mode = c.mode;
  int checked = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!InDisc(x, y)) continue;
      const std::size_t at = (std::size_t(y) * kSide + x) * 4;
      const float a = rays.samples[at + 3];
      const float alpha = mode == "none" ? a : 1.0f;
      for (int k = 0; k < 3; ++k) {
        const float want = mode == "none" ? kLight[k] * a : mode == "add" ? kLight[k] * (1.0f + a) : kLight[k];
        EXPECT_NEAR(out.samples[at + k], want, 1e-5f * want) << c.mode << " at " << x << "," << y << " channel " << k;
      }
      EXPECT_NEAR(out.samples[at + 3], alpha, 1e-6f) << c.mode << " alpha at " << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

INSTANTIATE_TEST_SUITE_P(Modes, HdrComposite,
                         ::testing::Values(HdrCase{"none", "100"}, HdrCase{"add", "100"}, HdrCase{"add", "0"},
                                           HdrCase{"lighten", "100"}, HdrCase{"screen", "100"},
                                           HdrCase{"screen", "300"}),
                         [](const ::testing::TestParamInfo<HdrCase>& info) {
                           return std::string(info.param.mode) + "_intensity_" + info.param.intensity;
                         });

// --- 16-bit files keep all 16 bits ---

// Every value 0..65535 once in each channel: red the ramp, green the ramp reversed, blue a
// permutation of it, alpha the ramp.
RawImage Ramp16() {
  RawImage image{256, 256, 4, {}};
  for (std::uint32_t v = 0; v < 65536; ++v) {
    image.samples.insert(image.samples.end(), {float(v), float(65535 - v), float((v * 40503u) & 0xFFFFu), float(v)});
  }
  return image;
}

// Through the host's 16-bit pixels (0..32768) and back, rounded each way.
std::uint32_t ThroughHost16(std::uint32_t v) {
  const std::uint32_t host = (v * 32768 + 32767) / 65535;
  return (host * 65535 + 16384) / 32768;
}

class SixteenBitFile : public ::testing::TestWithParam<const char*> {};

// At intensity 0 the rays are transparent, and Add lays the layer over them unchanged.
TEST_P(SixteenBitFile, RoundTripsExactlyByDefaultAndThroughTheHost16BitPathWithDepth16) {
  const std::string extension = GetParam();
  ScratchFolder folder;
  const std::string input = folder.File("ramp" + extension);
  const RawImage ramp = Ramp16();
  WriteRawImage(input, ramp, SampleType::kUint16, true);

  const std::string exact = folder.File("exact" + extension);
  const RunResult run = RunLumivane({"render", input, "-o", exact, "--quiet", "--set", "intensity=0"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const RawImage out = ReadRawImage(exact);
  ASSERT_EQ(out.samples.size(), ramp.samples.size());
  int mismatches = 0;
  for (std::size_t p = 0; p < 65536 && mismatches < 10; ++p) {
    // A pixel without coverage keeps no colour in the composite; its alpha is still exact.
    for (int k = ramp.samples[p * 4 + 3] > 0 ? 0 : 3; k < 4; ++k) {
      if (out.samples[p * 4 + k] != ramp.samples[p * 4 + k]) {
        ++mismatches;
        ADD_FAILURE() << "value " << p << " channel " << k << ": wrote " << out.samples[p * 4 + k] << ", read "
                      << ramp.samples[p * 4 + k];
      }
    }
  }

  const std::string host16 = folder.File("host16" + extension);
  const RunResult run16 =
      RunLumivane({"render", input, "-o", host16, "--quiet", "--depth", "16", "--set", "intensity=0"});
  ASSERT_EQ(run16.exit_code, 0) << run16.err;
  const RawImage out16 = ReadRawImage(host16);
  ASSERT_EQ(out16.samples.size(), ramp.samples.size());
  EXPECT_EQ(out16.samples[1 * 4 + 3], 2.0f) << "alpha 1 is 1/32768 on the host's 16-bit path";
  for (std::uint32_t v = 0; v < 65536; ++v) {
    if (out16.samples[v * 4 + 3] != float(ThroughHost16(v))) {
      ADD_FAILURE() << "alpha " << v << " on the 16-bit path: wrote " << out16.samples[v * 4 + 3];
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SixteenBitFile, ::testing::Values(".png", ".tif"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

TEST(SixteenBitFile, HelpSaysHowTheDepthIsChosen) {
  const RunResult run = RunLumivane({"render", "--help"});
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Contains(run.out, "32 for 16-bit and float files")) << run.out;
  EXPECT_TRUE(Contains(run.out, "--depth 16 renders on that path")) << run.out;
}

}  // namespace
}  // namespace lumivane::test
