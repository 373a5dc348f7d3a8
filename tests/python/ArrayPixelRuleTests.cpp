// The array's two passes pixel by pixel at the extremes of their rules, the expected pixels worked
// by hand: red, green, blue, alpha samples into the layer's alpha, red, green, blue pixels (float
// colour divided by a positive alpha when premultiplied, then NaN, infinite samples and negative
// alphas 0), and the frame's pixels back into samples (float colour multiplied by alpha when
// premultiplied, then floats beyond the float range the largest float with its sign, NaN 0).
// Each table runs on a small frame and on one large enough for the passes' streaming stores, with
// rows off 16-byte boundaries and outputs off their alignment, so the vector forms, their ends of
// rows and the ordinary stores are all held to the same pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "python/ArrayImage.h"
#include "python/PackedRows.h"

namespace lumivane::test {
using namespace python;
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// A pixel as the array holds it and as the world holds it.
template <class Sample>
struct PixelCase {
  const char* what;
  std::array<Sample, 4> rgba;
  std::array<Sample, 4> argb;
};

// Frames of a few pixels (ordinary stores) and of more than the passes stream (an odd width, so
// that rows start at every offset from a 16-byte boundary).
struct Frame {
  std::int64_t width, height;
};
template <class Sample>
std::vector<Frame> FramesFor() {
  const Frame small{7, 3};
  const Frame large{1031, sizeof(Sample) == 1 ? 4100 : 1100};
  EXPECT_FALSE(StreamsFrame(static_cast<std::size_t>(small.width * small.height) * 4 * sizeof(Sample)));
  EXPECT_TRUE(StreamsFrame(static_cast<std::size_t>(large.width * large.height) * 4 * sizeof(Sample)));
  return {small, large};
}

// The cases laid one after another over the frame, again and again.
template <class Sample>
const PixelCase<Sample>& CaseAt(const std::vector<PixelCase<Sample>>& cases, std::int64_t y, std::int64_t x,
                                std::int64_t width) {
  return cases[static_cast<std::size_t>(y * width + x) % cases.size()];
}

template <class Sample>
std::string Describe(const PixelCase<Sample>& c, const Frame& frame, std::int64_t y, std::int64_t x) {
  return std::string(c.what) + " (" + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
         " frame, pixel " + std::to_string(x) + ", " + std::to_string(y) + ")";
}

template <class Sample>
void ExpectReadsAs(const std::vector<PixelCase<Sample>>& cases, SampleType type, PixelDepth depth, bool premultiplied) {
  for (const Frame& frame : FramesFor<Sample>()) {
    std::vector<Sample> samples(static_cast<std::size_t>(frame.width * frame.height) * 4);
    for (std::int64_t y = 0; y < frame.height; ++y) {
      for (std::int64_t x = 0; x < frame.width; ++x) {
        std::memcpy(&samples[static_cast<std::size_t>(y * frame.width + x) * 4],
                    CaseAt(cases, y, x, frame.width).rgba.data(), 4 * sizeof(Sample));
      }
    }
    const ArrayImage image = PackedRgbaImage(samples.data(), frame.height, frame.width, type);
    HostWorld world(depth, static_cast<A_long>(frame.width), static_cast<A_long>(frame.height));
    ReadArrayIntoWorld(image, premultiplied, world, 0);
    int failures = 0;
    for (std::int64_t y = 0; y < frame.height && failures < 5; ++y) {
      const auto* row = standalone::PixelRow<const std::byte>(*world.world(), y);
      for (std::int64_t x = 0; x < frame.width && failures < 5; ++x) {
        const PixelCase<Sample>& c = CaseAt(cases, y, x, frame.width);
        // Bit for bit: -0 must stay -0.
        if (std::memcmp(row + x * 4 * static_cast<std::int64_t>(sizeof(Sample)), c.argb.data(), 4 * sizeof(Sample)) !=
            0) {
          ADD_FAILURE() << Describe(c, frame, y, x);
          ++failures;
        }
      }
    }
  }
}

template <class Sample>
void ExpectWritesAs(const std::vector<PixelCase<Sample>>& cases, SampleType type, PixelDepth depth,
                    cli::AlphaStorage alpha, std::initializer_list<std::size_t> output_offsets) {
  for (const Frame& frame : FramesFor<Sample>()) {
    HostWorld world(depth, static_cast<A_long>(frame.width), static_cast<A_long>(frame.height));
    for (std::int64_t y = 0; y < frame.height; ++y) {
      auto* row = standalone::PixelRow<std::byte>(*world.world(), y);
      for (std::int64_t x = 0; x < frame.width; ++x) {
        std::memcpy(row + x * 4 * static_cast<std::int64_t>(sizeof(Sample)),
                    CaseAt(cases, y, x, frame.width).argb.data(), 4 * sizeof(Sample));
      }
    }
    const std::size_t frame_bytes = static_cast<std::size_t>(frame.width * frame.height) * 4 * sizeof(Sample);
    for (std::size_t offset : output_offsets) {
      // 16-byte aligned storage, the samples `offset` bytes in.
      struct alignas(16) Block {
        std::byte bytes[16];
      };
      std::vector<Block> storage(frame_bytes / 16 + 2);
      std::byte* samples = storage.front().bytes + offset;
      WriteWorldSamples(world, type, alpha, samples, 0);
      int failures = 0;
      for (std::int64_t y = 0; y < frame.height && failures < 5; ++y) {
        for (std::int64_t x = 0; x < frame.width && failures < 5; ++x) {
          const PixelCase<Sample>& c = CaseAt(cases, y, x, frame.width);
          const std::byte* given = samples + static_cast<std::size_t>(y * frame.width + x) * 4 * sizeof(Sample);
          if (std::memcmp(given, c.rgba.data(), 4 * sizeof(Sample)) != 0) {
            ADD_FAILURE() << Describe(c, frame, y, x) << ", output " << offset << " bytes off 16";
            ++failures;
          }
        }
      }
    }
  }
}

TEST(ArrayPixelRules, EightBitSamplesReadAndWriteAsTheyAreInTheWorldsChannelOrder) {
  const std::vector<PixelCase<std::uint8_t>> cases = {
      {"red, green, blue, alpha", {1, 2, 3, 4}, {4, 1, 2, 3}},
      {"only red full", {255, 0, 0, 0}, {0, 255, 0, 0}},
      {"only alpha full", {0, 0, 0, 255}, {255, 0, 0, 0}},
      {"every bit", {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"top and low bits", {0x80, 0x7f, 0x01, 0xfe}, {0xfe, 0x80, 0x7f, 0x01}},
      {"nothing", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"only blue full", {0, 0, 255, 0}, {0, 0, 0, 255}},
  };
  ExpectReadsAs(cases, SampleType::k8, PixelDepth::k8, false);
  ExpectWritesAs(cases, SampleType::k8, PixelDepth::k8, cli::AlphaStorage::kStraight, {0, 1, 4, 12});
}

TEST(ArrayPixelRules, StraightFloatsReadContainedAndWriteWithinTheFloatRange) {
  // Into the layer: NaN and infinities 0, a negative alpha 0, everything else as it is.
  const std::vector<PixelCase<float>> reads = {
      {"channel order", {0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.25f, 0.5f, 0.75f}},
      {"NaN and infinite colour", {kNaN, kInf, -kInf, 0.5f}, {0.5f, 0.0f, 0.0f, 0.0f}},
      {"the largest, the least and the smallest floats", {kMax, -kMax, kTiny, 1.0f}, {1.0f, kMax, -kMax, kTiny}},
      {"negative alpha", {1.0f, 2.0f, 3.0f, -0.5f}, {0.0f, 1.0f, 2.0f, 3.0f}},
      {"least negative alpha", {0.0f, 0.0f, 0.0f, -kTiny}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"minus zero everywhere stays", {-0.0f, -0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f, -0.0f}},
      {"NaN alpha", {1.0f, 1.0f, 1.0f, kNaN}, {0.0f, 1.0f, 1.0f, 1.0f}},
      {"infinite alphas", {1.0f, -1.0f, 0.0f, kInf}, {0.0f, 1.0f, -1.0f, 0.0f}},
      {"minus infinite alpha", {-2.0f, 65504.0f, 1e30f, -kInf}, {0.0f, -2.0f, 65504.0f, 1e30f}},
  };
  ExpectReadsAs(reads, SampleType::kFloat, PixelDepth::kFloat, false);

  // Out of the frame: beyond the float range the largest float with its sign, NaN 0.
  const std::vector<PixelCase<float>> writes = {
      {"channel order", {0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.25f, 0.5f, 0.75f}},
      {"infinities and NaN", {kMax, -kMax, kMax, 0.0f}, {kNaN, kInf, -kInf, kInf}},
      {"the largest, the least and the smallest floats kept",
       {-kMax, kTiny, kMax, -kTiny},
       {-kTiny, -kMax, kTiny, kMax}},
      {"minus zero and negatives kept", {-2.0f, -0.0f, 3.0f, -0.0f}, {-0.0f, -2.0f, -0.0f, 3.0f}},
      {"NaN colour", {0.0f, 0.0f, 0.0f, 0.5f}, {0.5f, kNaN, -kNaN, kNaN}},
  };
  ExpectWritesAs(writes, SampleType::kFloat, PixelDepth::kFloat, cli::AlphaStorage::kStraight, {0, 4, 8});
}

TEST(ArrayPixelRules, PremultipliedFloatsAreDividedByAPositiveAlphaThenContainedAndMultipliedOnTheWayOut) {
  const std::vector<PixelCase<float>> cases = {
      {"divided", {0.25f, 0.5f, 0.125f, 0.5f}, {0.5f, 0.5f, 1.0f, 0.25f}},
      {"divided, rounded to float", {1.0f, 2.0f, -1.0f, 3.0f}, {3.0f, 1.0f / 3.0f, 2.0f / 3.0f, -1.0f / 3.0f}},
      {"alpha 0: colour kept", {0.3f, 0.4f, 0.5f, 0.0f}, {0.0f, 0.3f, 0.4f, 0.5f}},
      {"alpha -0: colour kept", {0.3f, -0.4f, 7.0f, -0.0f}, {-0.0f, 0.3f, -0.4f, 7.0f}},
      {"negative alpha: colour kept, alpha 0", {1.0f, 2.0f, 3.0f, -0.5f}, {0.0f, 1.0f, 2.0f, 3.0f}},
      {"NaN alpha: colour kept, alpha 0", {1.0f, 2.0f, 3.0f, kNaN}, {0.0f, 1.0f, 2.0f, 3.0f}},
      {"infinite alpha: colour 0 or NaN, then all 0", {1.0f, kInf, 0.0f, kInf}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"a quotient past the float range: 0", {kMax, 1.0f, kNaN, 0.5f}, {0.5f, 0.0f, 2.0f, 0.0f}},
      {"the smallest alpha", {kTiny, 1.0f, -kTiny, kTiny}, {kTiny, 1.0f, 0.0f, -1.0f}},
  };
  ExpectReadsAs(cases, SampleType::kFloat, PixelDepth::kFloat, true);

  // Out of the frame: the colour times alpha, then contained as a straight frame is.
  const std::vector<PixelCase<float>> writes = {
      {"multiplied", {0.25f, 0.5f, 0.125f, 0.5f}, {0.5f, 0.5f, 1.0f, 0.25f}},
      {"multiplied, rounded to float", {0.1f * 0.3f, 0.7f * 0.3f, -5.0f * 0.3f, 0.3f}, {0.3f, 0.1f, 0.7f, -5.0f}},
      {"alpha 0: 0, an infinity's NaN 0, a negative -0", {0.0f, 0.0f, -0.0f, 0.0f}, {0.0f, 1.0f, kInf, -2.0f}},
      {"products past the float range", {kMax, -kMax, 2.0f, 2.0f}, {2.0f, kMax, -kMax, 1.0f}},
      {"NaN alpha: all 0", {0.0f, 0.0f, 0.0f, 0.0f}, {kNaN, 1.0f, 2.0f, 3.0f}},
      {"infinite alpha", {kMax, 0.0f, -kMax, kMax}, {kInf, 1.0f, 0.0f, -1.0f}},
  };
  ExpectWritesAs(writes, SampleType::kFloat, PixelDepth::kFloat, cli::AlphaStorage::kPremultiplied, {0, 4});
}

}  // namespace
}  // namespace lumivane::test
