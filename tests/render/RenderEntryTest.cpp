// The composite of the source, the pre-render rectangles, the smart render's guards and the
// pixel-format dispatch, against the recording host.
#include <gtest/gtest.h>

#include <vector>

#include "host/RenderContext.h"
#include "host/SmartRenderEntries.h"
#include "render/CompositeSource.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
namespace {

// Compares the four edges literally, so two empty rectangles at different places count as
// different. The clamping tests rely on that.
bool Same(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The inner parentheses of Same(...) shield the commas of the braced rectangle from the
// preprocessor. The argument `got` is evaluated again for the message when the check fails, so it
// should be an expression without side effects.
#define EXPECT_RECT(got, l, t, r, b)           \
  EXPECT_TRUE(Same(got, PF_LRect{l, t, r, b})) \
      << (got).left << "," << (got).top << "," << (got).right << "," << (got).bottom

// When transfers is false no host call is expected and xfer is not looked at.
struct ModeCase {
  A_long transfer_mode;
  bool transfers;
  PF_TransferMode xfer;
};

class CompositeMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CompositeMode, SelectsTheHostModeAndFillsTheRecord) {
  RecordingHost host;
  // An error is planted as the result of the transfer, so a test can tell whether the return value
  // really came from that call.
  host.transfer_result = PF_Err_INTERRUPT_CANCEL;
  const PF_Err err =
      CompositeSource(&host.in_data, &host.input, &host.output, false, GetParam().transfer_mode, PF_Err_NONE);
  // Without a transfer the planted error cannot surface, so success together with an empty call
  // list shows that the host was not asked at all.
  if (!GetParam().transfers) {
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_TRUE(host.transfers.empty());
    return;
  }
  EXPECT_EQ(err, PF_Err_INTERRUPT_CANCEL);  // transfer_rect's result, unchanged
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(host.transfers.size(), 1u);
  const TransferCall& call = host.transfers[0];
  EXPECT_EQ(call.mode.xfer, GetParam().xfer);
  EXPECT_EQ(call.mode.rand_seed, 0x7FFF);
  // Both opacities are at full scale: 255 for 8-bit and 32768 for 16-bit channels.
  EXPECT_EQ(call.mode.opacity, 255);
  EXPECT_EQ(call.mode.rgb_only, 0);
  EXPECT_EQ(call.mode.opacitySu, 32768);
  EXPECT_EQ(call.effect_ref, host.in_data.effect_ref);
  EXPECT_EQ(call.quality, host.in_data.quality);
  EXPECT_EQ(call.flags, PF_MF_Alpha_STRAIGHT);
  EXPECT_EQ(call.field, host.in_data.field);
  // The source layer is laid onto the output, which at this point holds the rays; swapping the two
  // would composite into the input world.
  EXPECT_EQ(call.src, &host.input);
  EXPECT_EQ(call.mask, nullptr);
  EXPECT_EQ(call.dst, &host.output);
}

// Values up to 1 do not composite, 3 and 4 have modes of their own, and 2 as well as the tested
// values above 4 use Add. The names go through NumberName because a minus sign is not allowed in a
// test name.
INSTANTIATE_TEST_SUITE_P(Modes, CompositeMode,
                         ::testing::Values(ModeCase{-3, false, 0}, ModeCase{0, false, 0}, ModeCase{1, false, 0},
                                           ModeCase{2, true, PF_Xfer_ADD}, ModeCase{3, true, PF_Xfer_LIGHTEN},
                                           ModeCase{4, true, PF_Xfer_SCREEN}, ModeCase{5, true, PF_Xfer_ADD},
                                           ModeCase{1000, true, PF_Xfer_ADD}),
                         [](const auto& info) { return "Mode" + NumberName(info.param.transfer_mode); });

struct RectCase {
  const char* name;
  bool smart;
  A_long out_x, out_y, in_x, in_y;
  PF_Rect extent;
  PF_Rect want_src;
  A_long want_dest_x, want_dest_y;
};

class CompositeRect : public ::testing::TestWithParam<RectCase> {};

// The destination is the top left of the extent on both paths. Only the smart path moves the
// source rectangle, by the output's origin minus the input's: 10 - 4 = 6 and 20 - 5 = 15 turn {0,
// 0, 100, 50} into {6, 15, 106, 65}.
TEST_P(CompositeRect, MovesTheSourceIntoTheInputGridOnTheSmartPath) {
  const RectCase& c = GetParam();
  RecordingHost host;
  host.output.origin_x = c.out_x;
  host.output.origin_y = c.out_y;
  host.input.origin_x = c.in_x;
  host.input.origin_y = c.in_y;
  host.output.extent_hint = c.extent;
  ASSERT_EQ(CompositeSource(&host.in_data, &host.input, &host.output, c.smart, kTransferAdd, PF_Err_NONE), PF_Err_NONE);
  ASSERT_EQ(host.transfers.size(), 1u);
  EXPECT_RECT(host.transfers[0].src_rect, c.want_src.left, c.want_src.top, c.want_src.right, c.want_src.bottom);
  EXPECT_EQ(host.transfers[0].dest_x, c.want_dest_x);
  EXPECT_EQ(host.transfers[0].dest_y, c.want_dest_y);
}

constexpr A_long kMax = 2147483647;
// Written as a subtraction because 2147483648 does not fit a 32-bit int and the minus sign would
// be applied only after the literal is read.
constexpr A_long kMin = -2147483647 - 1;

// In SmartOffsetExtent the shift is 0 - 3 = -3 and 0 + 2 = 2, so left 5 becomes 2 and top 6
// becomes 8. In SmartExtremeOrigins the horizontal shift is 4294967295, beyond 32 bits, so left
// and right both stop at kMax while the vertical edges are unchanged.
INSTANTIATE_TEST_SUITE_P(
    Paths, CompositeRect,
    ::testing::Values(RectCase{"Smart", true, 10, 20, 4, 5, {0, 0, 100, 50}, {6, 15, 106, 65}, 0, 0},
                      RectCase{"Legacy", false, 10, 20, 4, 5, {0, 0, 100, 50}, {0, 0, 100, 50}, 0, 0},
                      RectCase{"SmartOffsetExtent", true, 0, 0, 3, -2, {5, 6, 9, 8}, {2, 8, 6, 10}, 5, 6},
                      // Far-off origins: the shifted edges saturate instead of overflowing.
                      RectCase{
                          "SmartExtremeOrigins", true, kMax, 0, kMin, 0, {0, 0, 10, 10}, {kMax, 0, kMax, 10}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The pre-render, against a layer whose largest area is `max`.
struct PreRenderCase {
  const char* name;
  PF_LRect request;
  PF_LRect max;
  PF_LRect want_result;
};

class PreRender : public ::testing::TestWithParam<PreRenderCase> {};

// The request is stored by value, because the callback receives only a pointer whose target may
// change or go away before the test looks at it.
struct LayerCheckout {
  A_long id;
  PF_RenderRequest request;
  A_long time;
};
// The host callback is a plain function and cannot carry state, so it works through these
// variables. They outlive a test: each test that uses CheckoutLayer must clear the list and set
// both answers first.
std::vector<LayerCheckout> checkouts;
PF_LRect layer_max{};
PF_Err checkout_result = PF_Err_NONE;

PF_Err CheckoutLayer(PF_ProgPtr, PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time, A_long,
                     A_u_long, PF_CheckoutResult* result) {
  EXPECT_EQ(index, 0);
  checkouts.push_back(LayerCheckout{id, *request, time});
  // The area is filled in even when an error is returned, so the failing test shows that the error
  // is obeyed and not the rectangle.
  result->max_result_rect = layer_max;
  return checkout_result;
}

TEST_P(PreRender, AnswersTheLayersAreaClampedToTheRequest) {
  const PreRenderCase& c = GetParam();
  RecordingHost host;
  // A time other than zero, so that a probe which forgot to pass it on would be noticed.
  host.in_data.current_time = 7000;
  checkouts.clear();
  layer_max = c.max;
  checkout_result = PF_Err_NONE;
  PF_PreRenderInput input{};
  input.output_request.rect = c.request;
  // The field and the zero-alpha flag are set to values the probe must replace, and the channel
  // mask to one it must keep.
  input.output_request.field = PF_Field_UPPER;
  input.output_request.channel_mask = PF_ChannelMask_RED;
  input.output_request.preserve_rgb_of_zero_alpha = true;
  PF_PreRenderOutput output{};
  // An arbitrary starting value; the pre-render has to leave the flags as they were.
  output.flags = 3;
  PF_PreRenderCallbacks cb{CheckoutLayer};
  PF_PreRenderExtra extra{&input, &output, &cb};
  RenderContext context(&host.in_data, nullptr, nullptr, nullptr);
  ASSERT_EQ(SmartPreRender(context, &extra), PF_Err_NONE);

  // The first checkout is a one-pixel probe that only learns how large the layer can be. The
  // second, under id 0, asks for that whole area however small the output request is, and the
  // smart render later fetches its pixels by the same id.
  ASSERT_EQ(checkouts.size(), 2u);
  EXPECT_EQ(checkouts[0].id, 9999);
  EXPECT_RECT(checkouts[0].request.rect, 0, 0, 1, 1);
  EXPECT_EQ(checkouts[0].request.field, PF_Field_FRAME);
  EXPECT_EQ(checkouts[0].request.preserve_rgb_of_zero_alpha, 0);
  EXPECT_EQ(checkouts[0].request.channel_mask, PF_ChannelMask_RED);
  EXPECT_EQ(checkouts[0].time, 7000);
  EXPECT_EQ(checkouts[1].id, 0);
  EXPECT_RECT(checkouts[1].request.rect, c.max.left, c.max.top, c.max.right, c.max.bottom);
  EXPECT_RECT(output.max_result_rect, c.max.left, c.max.top, c.max.right, c.max.bottom);
  // The result is the request with each edge clamped into the largest area, not the area that was
  // checked out.
  EXPECT_RECT(output.result_rect, c.want_result.left, c.want_result.top, c.want_result.right, c.want_result.bottom);
  EXPECT_EQ(output.flags, 3);
}

// In NoOverlap left 200 and right 300 both clamp to 100, leaving a rectangle of zero width on the
// near edge instead of an inverted one. In PartlyOutside -50 rises to 0 and 300 drops to 100,
// while 30 and 50 stay.
INSTANTIATE_TEST_SUITE_P(
    Rects, PreRender,
    ::testing::Values(PreRenderCase{"LayerLargerThanRequest", {0, 0, 100, 100}, {-20, -20, 120, 120}, {0, 0, 100, 100}},
                      PreRenderCase{"NoOverlap", {200, 0, 300, 100}, {0, 0, 100, 100}, {100, 0, 100, 100}},
                      PreRenderCase{"PartlyOutside", {-50, 30, 50, 300}, {0, 0, 100, 100}, {0, 30, 50, 100}},
                      // An empty request: the result is the request, clamped into the largest area.
                      PreRenderCase{"EmptyRequest", {150, 50, 150, 60}, {0, 0, 100, 100}, {100, 50, 100, 60}},
                      PreRenderCase{"EmptyLargestArea", {0, 0, 100, 100}, {10, 10, 10, 40}, {10, 10, 10, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreRenderFailure, AFailedProbeIsReturnedAndTheOutputKept) {
  RecordingHost host;
  checkouts.clear();
  layer_max = PF_LRect{0, 0, 10, 10};
  checkout_result = PF_Err_INTERRUPT_CANCEL;
  PF_PreRenderInput input{};
  input.output_request.rect = PF_LRect{0, 0, 10, 10};
  PF_PreRenderOutput output{};
  // Recognisable numbers that show whether the failing call wrote to the output.
  output.result_rect = PF_LRect{1, 2, 3, 4};
  PF_PreRenderCallbacks cb{CheckoutLayer};
  PF_PreRenderExtra extra{&input, &output, &cb};
  RenderContext context(&host.in_data, nullptr, nullptr, nullptr);
  EXPECT_EQ(SmartPreRender(context, &extra), PF_Err_INTERRUPT_CANCEL);
  // Just the probe was made: after its error the real checkout is not attempted.
  EXPECT_EQ(checkouts.size(), 1u);
  EXPECT_RECT(output.result_rect, 1, 2, 3, 4);
}

struct ClampCase {
  PF_LRect bounds, rect, want;
};

class Clamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamp, ClampsEachEdgeOnItsOwnAxis) {
  PF_LRect r = GetParam().rect;
  // Changes the rectangle in place, hence the copy of the parameter, which is const.
  ClampRect(GetParam().bounds, r);
  EXPECT_RECT(r, GetParam().want.left, GetParam().want.top, GetParam().want.right, GetParam().want.bottom);
}

// The cases below, in order.
const char* const kClampCaseNames[] = {"Inside", "OverEveryEdge", "BeyondTheFarEdges", "LeftOfTheBounds",
                                       "EmptyBounds"};

// The names are looked up by position in kClampCaseNames, so a new case needs a name at the same
// index or the lookup runs past the array. In LeftOfTheBounds both x edges, -30 and -20, land on 0
// while the y edges keep 5 and 6.
INSTANTIATE_TEST_SUITE_P(Rects, Clamp,
                         ::testing::Values(ClampCase{{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
                                           ClampCase{{0, 0, 10, 10}, {-5, -5, 15, 15}, {0, 0, 10, 10}},
                                           ClampCase{{0, 0, 10, 10}, {20, 20, 30, 30}, {10, 10, 10, 10}},
                                           ClampCase{{0, 0, 10, 10}, {-30, 5, -20, 6}, {0, 5, 0, 6}},
                                           // Empty bounds: the rectangle becomes the bounds.
                                           ClampCase{{5, 5, 5, 9}, {0, 0, 100, 100}, {5, 5, 5, 9}}),
                         [](const auto& info) { return std::string(kClampCaseNames[info.index]); });

// The smart render with checkouts answered from this table.
PF_EffectWorld* smart_input = nullptr;
PF_EffectWorld* smart_output = nullptr;
PF_Err pixels_result = PF_Err_NONE;
PF_Err output_result = PF_Err_NONE;
int pixels_calls = 0;

PF_Err CheckoutPixels(PF_ProgPtr, A_long id, PF_EffectWorld** world) {
  // The same id under which the pre-render checked out the layer.
  EXPECT_EQ(id, 0);
  ++pixels_calls;
  *world = smart_input;
  // The world is handed over even along with an error, so the guard cases can show that the error
  // code alone stops the render.
  return pixels_result;
}
PF_Err CheckinPixels(PF_ProgPtr, A_long) {
  // Turns any checkin of layer pixels into a test failure, though the call itself reports success.
  ADD_FAILURE() << "the effect never checks layer pixels in";
  return PF_Err_NONE;
}
PF_Err CheckoutOutputWorld(PF_ProgPtr, PF_EffectWorld** world) {
  *world = smart_output;
  return output_result;
}

// Connects the callbacks' global table to the worlds of this fixture's own host. Derived tests
// change the table or the request after SetUp and then call Run once.
class SmartRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pointers would otherwise still refer to the worlds of an earlier test's host, which no
    // longer exists.
    smart_input = &host_.input;
    smart_output = &host_.output;
    pixels_result = output_result = PF_Err_NONE;
    pixels_calls = 0;
    input_.output_request.rect = PF_LRect{0, 0, 5, 4};
    // A mode that composites, so a complete render leaves one recorded transfer as well as one
    // iteration.
    host_.start.transfer_mode = kTransferAdd;
  }
  PF_Err Run() {
    // The context starts without worlds; SmartRender has to fill them in from the checkouts.
    RenderContext context(&host_.in_data, nullptr, nullptr, nullptr);
    const PF_Err err = SmartRender(context, &extra_);
    // Copied out because the context is local to Run and gone when the test makes its checks.
    seen_input_ = context.input;
    seen_output_ = context.output;
    seen_extra_ = context.smart_extra;
    return err;
  }

  RecordingHost host_;
  PF_SmartRenderInput input_{};
  PF_SmartRenderCallbacks cb_{CheckoutPixels, CheckinPixels, CheckoutOutputWorld};
  // Points at the two members above, which must stay declared before it so that they are
  // initialised first.
  PF_SmartRenderExtra extra_{&input_, &cb_, nullptr};
  PF_EffectWorld* seen_input_ = nullptr;
  PF_EffectWorld* seen_output_ = nullptr;
  PF_SmartRenderExtra* seen_extra_ = nullptr;
};

TEST_F(SmartRenderTest, RendersWithTheCheckedOutWorlds) {
  EXPECT_EQ(Run(), PF_Err_NONE);
  EXPECT_EQ(seen_input_, &host_.input);
  EXPECT_EQ(seen_output_, &host_.output);
  EXPECT_EQ(seen_extra_, &extra_);
  EXPECT_EQ(host_.iterations.size(), 1u);
  EXPECT_EQ(host_.transfers.size(), 1u);
}

TEST_F(SmartRenderTest, AnEmptyRequestClearsTheOutputWithoutRendering) {
  // Left equals right, so the request is empty although it is four rows high.
  input_.output_request.rect = PF_LRect{3, 0, 3, 4};
  // The fill fails with a code of its own, which proves that the fill's result is what the render
  // returns.
  host_.fill_result = PF_Err_INTERNAL_STRUCT_DAMAGED;
  EXPECT_EQ(Run(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(host_.fills, 1);
  // To the host a null colour means transparent black and a null rectangle the whole world, so the
  // output is cleared entirely.
  EXPECT_EQ(host_.fill_color, nullptr);
  EXPECT_EQ(host_.fill_rect, nullptr);
  EXPECT_TRUE(host_.iterations.empty());
  EXPECT_TRUE(host_.reads.empty());
}

struct GuardCase {
  const char* name;
  PF_Err pixels_err, output_err;
  bool null_input, null_output;
  A_long input_width, output_height;
  PF_Err want;
};

class SmartRenderGuard : public SmartRenderTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(SmartRenderGuard, DrawsNothing) {
  const GuardCase& c = GetParam();
  pixels_result = c.pixels_err;
  output_result = c.output_err;
  // Replaces the pointer set by SetUp, so the checkout succeeds but yields no world.
  if (c.null_input) smart_input = nullptr;
  if (c.null_output) smart_output = nullptr;
  host_.input.width = c.input_width;
  host_.output.height = c.output_height;
  // A failed checkout passes its error on, while a missing or zero-sized world ends the render
  // quietly with success.
  EXPECT_EQ(Run(), c.want);
  EXPECT_TRUE(host_.iterations.empty());
  EXPECT_TRUE(host_.transfers.empty());
  // Unlike an empty request, these cases do not even clear the output.
  EXPECT_EQ(host_.fills, 0);
}

// Each row breaks one thing and leaves the rest healthy, with width 5 and height 4 as the normal
// sizes and 0 in the error columns meaning no error.
INSTANTIATE_TEST_SUITE_P(
    Guards, SmartRenderGuard,
    ::testing::Values(GuardCase{"PixelsFail", PF_Err_OUT_OF_MEMORY, 0, false, false, 5, 4, PF_Err_OUT_OF_MEMORY},
                      GuardCase{"OutputFails", 0, PF_Err_INTERRUPT_CANCEL, false, false, 5, 4, PF_Err_INTERRUPT_CANCEL},
                      GuardCase{"NullInput", 0, 0, true, false, 5, 4, PF_Err_NONE},
                      GuardCase{"NullOutput", 0, 0, false, true, 5, 4, PF_Err_NONE},
                      GuardCase{"ZeroWidthInput", 0, 0, false, false, 0, 4, PF_Err_NONE},
                      GuardCase{"ZeroHeightOutput", 0, 0, false, false, 5, 0, PF_Err_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// How the host answers the request for the world suite.
enum class WorldSuite { kGiven, kMissing, kGivenWithError };

struct FormatCase {
  const char* name;
  PF_PixelFormat format;
  WorldSuite world_suite;
  A_long world_flags;
  PF_Err want;
  int want_depth;  // 0: no iteration
};

class PixelFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormat, ChoosesTheFrameRenderer) {
  const FormatCase& c = GetParam();
  RecordingHost host;
  host.world_format = c.format;
  host.output.world_flags = c.world_flags;
  // A missing suite gives the effect nothing to release, whereas an erring one is handed out
  // together with an error; the release count below depends on this difference.
  if (c.world_suite == WorldSuite::kMissing) host.missing_suites.insert(kPFWorldSuite);
  if (c.world_suite == WorldSuite::kGivenWithError) host.erring_suites.insert(kPFWorldSuite);
  RenderContext context(&host.in_data, nullptr, nullptr, &host.output);
  // Set by hand because this test calls RenderFrame directly, without the smart render that would
  // supply the input.
  context.input = &host.input;
  EXPECT_EQ(RenderFrame(context), c.want);
  if (c.want_depth == 0) {
    EXPECT_TRUE(host.iterations.empty());
  } else {
    // Fatal, since the depth is read from the first iteration.
    ASSERT_EQ(host.iterations.size(), 1u);
    EXPECT_EQ(host.iterations[0].depth, c.want_depth);
  }
  // The world suite is asked once, straight from the basic suite, and given back whenever the host
  // handed one out, also with an error.
  EXPECT_EQ(host.Count("acquire PF World Suite"), 1);
  EXPECT_EQ(host.Count("release PF World Suite"), c.world_suite == WorldSuite::kMissing ? 0 : 1);
  // Once known, the format is not asked again; a format still "badf" is.
  EXPECT_EQ(QueryPixelFormat(context), context.pixel_format);
  EXPECT_EQ(host.Count("acquire PF World Suite"), context.pixel_format == PF_PixelFormat_INVALID ? 2 : 1);
}

// Argb128 carries the deep flag yet expects 32, so a known format outranks the flag. The
// SuiteWithError rows also offer ARGB128 but expect 16 or 8, which shows that the suite's answer
// is not used after an error.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixelFormat,
    ::testing::Values(
        FormatCase{"Argb32", PF_PixelFormat_ARGB32, WorldSuite::kGiven, 0, PF_Err_NONE, 8},
        FormatCase{"Argb64", PF_PixelFormat_ARGB64, WorldSuite::kGiven, 0, PF_Err_NONE, 16},
        FormatCase{"Argb128", PF_PixelFormat_ARGB128, WorldSuite::kGiven, PF_WorldFlag_DEEP, PF_Err_NONE, 32},
        FormatCase{"Unknown", 0x12345678u, WorldSuite::kGiven, 0, PF_Err_BAD_CALLBACK_PARAM, 0},
        FormatCase{"StillInvalid", PF_PixelFormat_INVALID, WorldSuite::kGiven, 0, PF_Err_BAD_CALLBACK_PARAM, 0},
        FormatCase{"NoSuiteDeep", 0, WorldSuite::kMissing, PF_WorldFlag_DEEP, PF_Err_NONE, 16},
        FormatCase{"NoSuiteShallow", 0, WorldSuite::kMissing, PF_WorldFlag_WRITEABLE, PF_Err_NONE, 8},
        // An acquisition error: the deep flag decides (never float), and the suite is still released.
        FormatCase{"SuiteWithErrorDeep", PF_PixelFormat_ARGB128, WorldSuite::kGivenWithError, PF_WorldFlag_DEEP,
                   PF_Err_NONE, 16},
        FormatCase{"SuiteWithErrorShallow", PF_PixelFormat_ARGB128, WorldSuite::kGivenWithError, 0, PF_Err_NONE, 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
