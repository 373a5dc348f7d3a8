// The Python module's C++ core without the interpreter (so also under the sanitizers): arrays in
// any memory layout read into the layer as their packed copies are; and, with an effect entry that
// fails on purpose, an error code from the effect is an effect error (lumivane.EffectError in
// Python), the caller's array is left as it was, and the renderer goes on rendering the frames
// that succeed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/CliError.h"
#include "host/MainEntry.h"
#include "python/ArrayRenderer.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/FailingEntry.h"

namespace lumivane::test {
using namespace python;
namespace {

// The real effect, failing the smart render of the frame two frames in (at 24 frames a second).
PF_Err SecondFrameFails(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra) {
  if (cmd == PF_Cmd_SMART_RENDER && in_data->current_time == 2 * in_data->time_step) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return MainEntry(cmd, in_data, out_data, params, output, extra);
}

constexpr int kWidth = 9;
constexpr int kHeight = 7;

// An RGBA array with every sample varied, partly transparent.
std::vector<std::uint8_t> Pixels() {
  std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return pixels;
}

ArrayImage ImageOf(const std::vector<std::uint8_t>& pixels) {
  return PackedRgbaImage(pixels.data(), kHeight, kWidth, SampleType::k8);
}

std::vector<cli::ControlSetting> Controls() {
  return {{"radius", std::nullopt, std::nullopt, "40"}, {"center", std::nullopt, std::nullopt, "4,3"}};
}

// A memory layout of a small array: rows and columns in either direction, channels either way
// round, room between pixels, a start off the samples' alignment, or one pixel for all (zero
// strides, as numpy broadcasts).
struct Layout {
  const char* name;
  bool flip_rows = false;
  bool flip_columns = false;
  bool reverse_channels = false;
  int pixel_gap = 0;    // samples between pixels
  int byte_offset = 0;  // bytes before the first sample
  bool broadcast = false;
};

// The samples of a layout-independent picture: every sample varied, a NaN and a negative alpha
// among the float ones.
template <class Sample>
Sample PictureSample(std::int64_t y, std::int64_t x, int c) {
  const auto v = static_cast<std::uint32_t>(y * 31 + x * 7 + c * 53) & 255u;
  if constexpr (std::is_same_v<Sample, float>) {
    if (y == 1 && x == 2 && c == 0) return std::numeric_limits<float>::quiet_NaN();
    if (y == 2 && x == 1 && c == 3) return -0.5f;
    return static_cast<float>(v) / 200.0f;
  } else if constexpr (std::is_same_v<Sample, std::uint16_t>) {
    return static_cast<std::uint16_t>(v * 257u + 1u);
  } else {
    return static_cast<std::uint8_t>(v);
  }
}

// The picture held in `layout`, and the image that describes it.
template <class Sample>
struct LaidOut {
  std::vector<std::byte> memory;
  ArrayImage image;

  LaidOut(const Layout& layout, int channels, SampleType type) {
    constexpr std::ptrdiff_t kSize = sizeof(Sample);
    const std::ptrdiff_t pixel_step = channels + layout.pixel_gap;
    const std::ptrdiff_t row_step = kWidth * pixel_step + 3;
    memory.resize(static_cast<std::size_t>(layout.byte_offset + kHeight * row_step * kSize));
    const auto at = [&](std::int64_t y, std::int64_t x, int c) {
      const std::int64_t row = layout.flip_rows ? kHeight - 1 - y : y;
      const std::int64_t column = layout.flip_columns ? kWidth - 1 - x : x;
      const int channel = layout.reverse_channels ? channels - 1 - c : c;
      return memory.data() + layout.byte_offset + (row * row_step + column * pixel_step + channel) * kSize;
    };
    for (std::int64_t y = 0; y < kHeight; ++y) {
      for (std::int64_t x = 0; x < kWidth; ++x) {
        for (int c = 0; c < channels; ++c) {
          const Sample value = layout.broadcast ? PictureSample<Sample>(0, 0, c) : PictureSample<Sample>(y, x, c);
          std::memcpy(at(y, x, c), &value, sizeof value);
        }
      }
    }
    image.first = at(0, 0, 0);
    image.height = kHeight;
    image.width = kWidth;
    image.channels = channels;
    image.row_stride = layout.broadcast ? 0 : (layout.flip_rows ? -1 : 1) * row_step * kSize;
    image.column_stride = layout.broadcast ? 0 : (layout.flip_columns ? -1 : 1) * pixel_step * kSize;
    image.channel_stride = (layout.reverse_channels ? -1 : 1) * kSize;
    image.type = type;
  }
};

template <class Sample>
void ExpectEveryLayoutReadsAsThePackedOne(SampleType type, standalone::PixelDepth depth, bool premultiplied) {
  const Layout layouts[] = {
      {"rows upside down", true},
      {"columns right to left", false, true},
      {"both, channels reversed", true, true, true},
      {"a gap between pixels", false, false, false, 3},
      {"off the samples' alignment", false, false, false, 0, 1},
      {"one pixel broadcast", false, false, false, 0, 0, true},
  };
  for (int channels : {4, 3, 1}) {
    for (const Layout& layout : layouts) {
      const Layout packed{"packed", false, false, false, 0, 0, layout.broadcast};
      const LaidOut<Sample> reference(packed, channels, type);
      const LaidOut<Sample> odd(layout, channels, type);
      standalone::HostWorld expected(depth, kWidth, kHeight);
      standalone::HostWorld read(depth, kWidth, kHeight);
      ReadArrayIntoWorld(reference.image, premultiplied, expected, 0);
      ReadArrayIntoWorld(odd.image, premultiplied, read, 0);
      const std::size_t row_bytes = standalone::BytesPerPixel(depth) * kWidth;
      for (A_long y = 0; y < kHeight; ++y) {
        EXPECT_EQ(std::memcmp(standalone::PixelRow<const std::byte>(*read.world(), y),
                              standalone::PixelRow<const std::byte>(*expected.world(), y), row_bytes),
                  0)
            << layout.name << ", " << channels << " channels, row " << y;
      }
    }
  }
}

TEST(ReadArrayIntoWorld, EveryMemoryLayoutReadsAsThePackedArray) {
  using standalone::PixelDepth;
  // Straight into the layer of the samples' own depth, and through the file reader's bands.
  ExpectEveryLayoutReadsAsThePackedOne<std::uint8_t>(SampleType::k8, PixelDepth::k8, false);
  ExpectEveryLayoutReadsAsThePackedOne<std::uint8_t>(SampleType::k8, PixelDepth::kFloat, true);
  ExpectEveryLayoutReadsAsThePackedOne<std::uint16_t>(SampleType::k16, PixelDepth::k16, false);
  ExpectEveryLayoutReadsAsThePackedOne<std::uint16_t>(SampleType::k16, PixelDepth::kFloat, false);
  ExpectEveryLayoutReadsAsThePackedOne<float>(SampleType::kFloat, PixelDepth::kFloat, false);
  ExpectEveryLayoutReadsAsThePackedOne<float>(SampleType::kFloat, PixelDepth::kFloat, true);
  ExpectEveryLayoutReadsAsThePackedOne<float>(SampleType::kFloat, PixelDepth::k8, false);
}

TEST(ArrayRenderer, AnErrorCodeFromTheEffectIsAnEffectErrorAndTheArrayIsLeftAsItWas) {
  const std::vector<std::uint8_t> pixels = Pixels();
  for (const FailingRenderCase& c : kFailingRenders) {
    cli::RenderOptions options;
    options.path = c.path;
    ArrayRenderer renderer(c.entry, options, Controls(), false);
    std::vector<std::uint8_t> out(pixels.size(), 0xab);
    const std::optional<cli::CliError> error =
        CaughtCliError([&] { renderer.Render(ImageOf(pixels), 0.0, out.data()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), cli::ErrorKind::kEffect);
    EXPECT_TRUE(Contains(error->what(), c.message)) << error->what();
    EXPECT_EQ(out, std::vector<std::uint8_t>(pixels.size(), 0xab));
  }
}

TEST(ArrayRenderer, AnEffectThatFailsToSetUpIsAnEffectErrorWhenTheRendererIsMade) {
  const std::optional<cli::CliError> error = CaughtCliError([] {
    ArrayRenderer renderer(&FailingEntry<PF_Cmd_PARAMS_SETUP, PF_Err_INVALID_INDEX>, cli::RenderOptions{}, Controls(),
                           false);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), cli::ErrorKind::kEffect);
  EXPECT_TRUE(Contains(error->what(), "the effect failed registering its controls: error 513")) << error->what();
}

TEST(ArrayRenderer, AFailedFrameLeavesTheRendererRenderingTheFramesAroundIt) {
  const std::vector<std::uint8_t> pixels = Pixels();
  const std::vector<cli::ControlSetting> controls = {{"radius", 0.0, std::nullopt, "10"},
                                                     {"radius", 1.0, std::nullopt, "70"},
                                                     {"center", std::nullopt, std::nullopt, "4,3"}};
  const auto frame_at = [&](ArrayRenderer& renderer, double seconds) {
    std::vector<std::uint8_t> out(pixels.size());
    renderer.Render(ImageOf(pixels), seconds, out.data());
    return out;
  };
  ArrayRenderer real(&MainEntry, cli::RenderOptions{}, controls, false);
  ArrayRenderer failing(&SecondFrameFails, cli::RenderOptions{}, controls, false);
  EXPECT_EQ(frame_at(failing, 1.0 / 24), frame_at(real, 1.0 / 24));
  const std::optional<cli::CliError> error = CaughtCliError([&] { frame_at(failing, 2.0 / 24); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), cli::ErrorKind::kEffect);
  EXPECT_EQ(frame_at(failing, 3.0 / 24), frame_at(real, 3.0 / 24));
  EXPECT_NE(frame_at(real, 3.0 / 24), frame_at(real, 1.0 / 24));  // the frames differ: the keys are seen
}

}  // namespace
}  // namespace lumivane::test
