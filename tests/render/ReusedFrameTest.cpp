// A frame rendered into the world of the frame before: whatever the effect draws, leaves out or
// fails to finish, the frame handed back equals the same frame rendered into a new world, and
// shows zero wherever no host operation wrote: the old frame's bytes (0xA5) never show.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "tests/reliability/ReliabilityWorlds.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
using namespace standalone;
namespace {

constexpr A_long kWidth = 9;
constexpr A_long kHeight = 6;

// What an effect does in smart render instead of the rays (8-bit), each through host operations.
enum class Drawing {
  kBand,              // iterates over columns 2-6 of rows 1-2 only
  kNothing,           // checks the output out and draws nothing
  kFailsMidway,       // iterates over everything and fails at pixel (3, 2)
  kFillsPart,         // fills columns 1-3 of rows 1-2
  kSamplesItsOutput,  // iterates over row 0, each pixel the output's own sample at (5.5, 3.5), blue + 1
  kCompositesOntoIt,  // lays the layer over columns 3-7 of rows 0-1 in Add mode, nothing else
};

// The area a drawing writes (columns [left, right) of rows [top, bottom)); zero outside it.
PF_LRect WrittenArea(Drawing drawing) {
  switch (drawing) {
    case Drawing::kBand:
      return {2, 1, 7, 3};
    case Drawing::kNothing:
      return {0, 0, 0, 0};
    case Drawing::kFailsMidway:
      return {0, 0, kWidth, 3};  // rows 0 and 1, and row 2 left of the failing pixel
    case Drawing::kFillsPart:
      return {1, 1, 4, 3};
    case Drawing::kSamplesItsOutput:
      return {0, 0, kWidth, 1};
    case Drawing::kCompositesOntoIt:
      return {3, 0, 8, 2};  // the layer is transparent left of column 5, half opaque from there
  }
  return {0, 0, 0, 0};
}

constexpr PF_Err kFailure = PF_Err_INTERNAL_STRUCT_DAMAGED;

PF_Err PaintPixel(void*, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) {
  *out = PF_Pixel8{200, static_cast<A_u_char>(x + 1), static_cast<A_u_char>(y + 1), 9};
  return PF_Err_NONE;
}

PF_Err PaintUntilThreeTwo(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  if (x == 3 && y == 2) return kFailure;
  return PaintPixel(refcon, x, y, in, out);
}

struct OwnSample {
  PF_InData* in_data;
  const PF_Sampling8Suite1* suite;
  PF_SampPB sampling;
};

PF_Err SampleOwnOutput(void* refcon, A_long, A_long, PF_Pixel8*, PF_Pixel8* out) {
  auto& own = *static_cast<OwnSample*>(refcon);
  PF_Pixel8 sample{};
  const PF_Err err =
      own.suite->subpixel_sample(own.in_data->effect_ref, 5 << 16 | 0x8000, 3 << 16 | 0x8000, &own.sampling, &sample);
  sample.blue = static_cast<A_u_char>(sample.blue + 1);
  *out = sample;
  return err;
}

PF_Err DrawInto(Drawing drawing, PF_InData* in_data, PF_EffectWorld* output, PF_EffectWorld* input) {
  PF_UtilCallbacks& utils = *in_data->utils;
  const PF_LRect area = WrittenArea(drawing);
  switch (drawing) {
    case Drawing::kBand:
      return utils.iterate(in_data, 0, 2, nullptr, &area, nullptr, PaintPixel, output);
    case Drawing::kNothing:
      return PF_Err_NONE;
    case Drawing::kFailsMidway:
      return utils.iterate(in_data, 0, kHeight, nullptr, nullptr, nullptr, PaintUntilThreeTwo, output);
    case Drawing::kFillsPart: {
      const PF_Pixel8 colour{255, 10, 20, 30};
      return utils.fill(in_data->effect_ref, &colour, &area, output);
    }
    case Drawing::kSamplesItsOutput: {
      OwnSample own{in_data, nullptr, PF_SampPB{}};
      const void* suite = nullptr;
      if (in_data->pica_basicP->AcquireSuite(kPFSampling8Suite, kPFSampling8SuiteVersion1, &suite) != kSPNoError)
        return PF_Err_BAD_CALLBACK_PARAM;
      own.suite = static_cast<const PF_Sampling8Suite1*>(suite);
      own.sampling.src = output;
      const PF_Err err = utils.iterate(in_data, 0, 1, nullptr, &area, &own, SampleOwnOutput, output);
      in_data->pica_basicP->ReleaseSuite(kPFSampling8Suite, kPFSampling8SuiteVersion1);
      return err;
    }
    case Drawing::kCompositesOntoIt: {
      const PF_CompositeMode mode{PF_Xfer_ADD, 0x7FFF, 255, false, 32768};
      return utils.transfer_rect(in_data->effect_ref, in_data->quality, PF_MF_Alpha_STRAIGHT, in_data->field, &area,
                                 input, &mode, nullptr, area.left, area.top, output);
    }
  }
  return PF_Err_NONE;
}

// The real effect for every command but smart render, where it draws `kDrawing` instead.
template <Drawing kDrawing>
PF_Err DrawingEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra) {
  if (cmd != PF_Cmd_SMART_RENDER) return MainEntry(cmd, in_data, out_data, params, output, extra);
  auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* out = nullptr;
  if (PF_Err err = smart->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input)) return err;
  if (PF_Err err = smart->cb->checkout_output(in_data->effect_ref, &out)) return err;
  return DrawInto(kDrawing, in_data, out, input);
}

// The previous frame: a world of the frame's size and depth full of bytes no render writes.
HostWorld OldFrame(PixelDepth depth, A_long width, A_long height) {
  HostWorld world(depth, width, height);
  std::memset(world.world()->data, 0xA5, static_cast<std::size_t>(world.world()->rowbytes) * height);
  return world;
}

struct DrawingCase {
  const char* name;
  PF_EffectEntryFunc entry;
  Drawing drawing;
  PF_Err expected;
};

const DrawingCase kDrawings[] = {
    {"Band", &DrawingEntry<Drawing::kBand>, Drawing::kBand, PF_Err_NONE},
    {"Nothing", &DrawingEntry<Drawing::kNothing>, Drawing::kNothing, PF_Err_NONE},
    {"FailsMidway", &DrawingEntry<Drawing::kFailsMidway>, Drawing::kFailsMidway, kFailure},
    {"FillsPart", &DrawingEntry<Drawing::kFillsPart>, Drawing::kFillsPart, PF_Err_NONE},
    {"SamplesItsOutput", &DrawingEntry<Drawing::kSamplesItsOutput>, Drawing::kSamplesItsOutput, PF_Err_NONE},
    {"CompositesOntoIt", &DrawingEntry<Drawing::kCompositesOntoIt>, Drawing::kCompositesOntoIt, PF_Err_NONE},
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class ReusedFrame : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(ReusedFrame, ShowsZeroWhereverNothingWrote) {
  const DrawingCase& c = GetParam();
  Host host(c.entry);
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
  host.settings().threads = 1;  // the failing iteration stops at the same pixel every time
  const HostWorld layer = PatternLayer(PixelDepth::k8, kWidth, kHeight);
  FrameRequest request;
  request.layer = &layer;

  HostWorld fresh;
  ASSERT_EQ(host.RenderFrame(request, &fresh), c.expected);
  HostWorld reused = OldFrame(PixelDepth::k8, kWidth, kHeight);
  const void* old_pixels = reused.world()->data;
  ASSERT_EQ(host.RenderFrame(request, &reused), c.expected);
  ASSERT_EQ(reused.world()->data, old_pixels) << "the old frame's world was not reused";

  EXPECT_TRUE(SameWorldBytes(reused, fresh));
  const PF_LRect written = WrittenArea(c.drawing);
  for (A_long y = 0; y < kHeight; ++y) {
    for (A_long x = 0; x < kWidth; ++x) {
      const bool inside = x >= written.left && x < written.right && y >= written.top && y < written.bottom;
      const bool failed_there = c.drawing == Drawing::kFailsMidway && y == 2 && x >= 3;
      if (inside && !failed_there) continue;
      const PF_Pixel8 p = reused.At<PF_Pixel8>(x, y);
      EXPECT_TRUE(p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 0) << "at " << x << "," << y;
    }
  }
  if (c.drawing == Drawing::kSamplesItsOutput) {
    // The output's own pixels at (5.5, 3.5) read as the zeros they stand for.
    const PF_Pixel8 p = reused.At<PF_Pixel8>(4, 0);
    EXPECT_TRUE(p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 1);
  }
  if (c.drawing == Drawing::kFailsMidway) {
    EXPECT_EQ(reused.At<PF_Pixel8>(2, 2).red, 3);  // drawn before the failure
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, ReusedFrame, ::testing::ValuesIn(kDrawings),
                         [](const auto& info) { return std::string(info.param.name); });

// The effect itself into the previous frame's world: a requested region (the rest of the frame
// stays zero) and a render whose iteration fails part way through, at every depth.
class ReusedFrameOfTheEffect : public ::testing::TestWithParam<PixelDepth> {};

TEST_P(ReusedFrameOfTheEffect, RegionsAndFailuresLeaveNoOldPixels) {
  Host host(&MainEntry);
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
  host.settings().threads = 1;
  ParamValue intensity;
  intensity.fixed = 300 << 16;
  host.params().SetValue(kParamIntensity, intensity);
  ParamValue screen;
  screen.integer = kTransferScreen;
  host.params().SetValue(kParamTransferMode, screen);
  const HostWorld layer = PatternLayer(GetParam(), 23, 17);
  FrameRequest request;
  request.layer = &layer;

  struct Variant {
    const char* what;
    bool region;
    bool sampler_fails;
  };
  for (const Variant v : {Variant{"whole frame", false, false}, Variant{"region", true, false},
                          Variant{"sampler fails at the 150th sample", false, true}}) {
    request.region = v.region ? std::optional<PF_LRect>(PF_LRect{4, 3, 19, 11}) : std::nullopt;
    const auto render = [&](HostWorld* out) {
      host.settings().faults.Clear();
      if (v.sampler_fails) host.settings().faults.Set(HostCallback::kSampler, FaultPlan{150, false, kFailure});
      return host.RenderFrame(request, out);
    };
    const PF_Err expected = v.sampler_fails ? kFailure : PF_Err_NONE;
    HostWorld fresh;
    ASSERT_EQ(render(&fresh), expected) << v.what;
    HostWorld reused = OldFrame(GetParam(), 23, 17);
    ASSERT_EQ(render(&reused), expected) << v.what;
    EXPECT_TRUE(SameWorldBytes(reused, fresh)) << v.what;
    EXPECT_FALSE(AllBytesZero(reused)) << v.what << ": the frame shows nothing drawn";
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ReusedFrameOfTheEffect,
                         ::testing::Values(PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat),
                         [](const auto& info) { return DepthBitsName(static_cast<int>(info.param)); });

}  // namespace
}  // namespace lumivane::test
