// The Python module's renderer without the interpreter, with an effect entry that fails on
// purpose: an error code from the effect is an effect error (lumivane.EffectError in Python), the
// caller's array is left as it was, and the renderer goes on rendering the frames that succeed.
#include "python/ArrayRenderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cli/CliError.h"
#include "host/MainEntry.h"
#include "tests/support/FailingEntry.h"
#include "tests/support/CliErrorOf.h"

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
  ArrayImage image;
  image.first = reinterpret_cast<const std::byte*>(pixels.data());
  image.height = kHeight;
  image.width = kWidth;
  image.channels = 4;
  image.channel_stride = 1;
  image.column_stride = 4;
  image.row_stride = 4 * kWidth;
  image.type = SampleType::k8;
  return image;
}

std::vector<cli::ControlSetting> Controls() {
  return {{"radius", std::nullopt, std::nullopt, "40"}, {"center", std::nullopt, std::nullopt, "4,3"}};
}

TEST(ArrayRenderer, AnErrorCodeFromTheEffectIsAnEffectErrorAndTheArrayIsLeftAsItWas) {
  struct Case {
    PF_EffectEntryFunc entry;
    standalone::RenderPath path;
    const char* message;
  } const cases[] = {
      {&FailingEntry<PF_Cmd_SMART_RENDER, PF_Err_BAD_CALLBACK_PARAM>, standalone::RenderPath::kSmart,
       "the effect failed rendering: error 516 (PF_Err_BAD_CALLBACK_PARAM"},
      {&FailingEntry<PF_Cmd_SMART_PRE_RENDER, PF_Err_OUT_OF_MEMORY>, standalone::RenderPath::kSmart,
       "the effect failed rendering: error 4 (PF_Err_OUT_OF_MEMORY: memory exhausted)"},
      {&FailingEntry<PF_Cmd_RENDER, 99>, standalone::RenderPath::kLegacy,
       "the effect failed rendering: error 99 (an error code the host does not define)"},
  };
  const std::vector<std::uint8_t> pixels = Pixels();
  for (const Case& c : cases) {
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
