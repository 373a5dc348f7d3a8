// A host that fails: each callback the effect uses fails in turn (with a code, or by throwing
// std::bad_alloc), and every command must answer with the code the effect's failure rules give,
// hand back every suite and parameter it took, and leave the host able to render a good frame
// right afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "tests/reliability/ReliabilityWorlds.h"

namespace lumivane::test {
using namespace standalone;
namespace {

// A code the effect has no reason of its own to return, so it can only be the host's.
constexpr PF_Err kHostCode = PF_Err_INTERNAL_STRUCT_DAMAGED;

enum class Command { kRender, kPanel, kParamsSetup };

struct FaultCase {
  const char* what;
  Command command;
  PixelDepth depth;
  RenderPath path;
  HostCallback callback;
  std::int64_t fail_at;  // 1 = the first call of the command
  bool every_after;      // and every later call
  bool throws;           // std::bad_alloc instead of kHostCode
  PF_Err expected;
  bool empty_request = false;  // the host asks for an empty area: the effect only clears the output
  // A suite ("name/version") the host does not offer at all, instead of a call that fails.
  const char* withheld_suite = nullptr;
};

constexpr PixelDepth k8 = PixelDepth::k8;
constexpr PixelDepth k16 = PixelDepth::k16;
constexpr PixelDepth kF = PixelDepth::kFloat;
constexpr RenderPath kSmart = RenderPath::kSmart;
constexpr RenderPath kLegacy = RenderPath::kLegacy;
using CB = HostCallback;

// Expected codes: a failing callback's own code where the effect passes it on; 516 for a suite it
// cannot get; 4 for exhausted memory; 0 where the effect does not look at the result.
const FaultCase kCases[] = {
    // Parameter checkouts are not examined: the cleared record reads as Shape 0 (nothing drawn) and
    // Transfer Mode 0 (no composite), which is a success.
    {"every checkout_param fails", Command::kRender, k16, kSmart, CB::kCheckoutParam, 1, true, false, PF_Err_NONE},
    {"first checkout_param fails", Command::kRender, k8, kLegacy, CB::kCheckoutParam, 1, false, false, PF_Err_NONE},
    {"every checkin_param fails", Command::kRender, kF, kSmart, CB::kCheckinParam, 1, true, false, PF_Err_NONE},

    // Suites, in the order a render acquires them. The world suite is optional: without it the
    // deep flag decides the format. The others end the command with 516.
    {"8-bit: world suite", Command::kRender, k8, kSmart, CB::kAcquireSuite, 1, false, false, PF_Err_NONE},
    {"8-bit: sampling suite", Command::kRender, k8, kSmart, CB::kAcquireSuite, 2, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"16-bit: world suite", Command::kRender, k16, kLegacy, CB::kAcquireSuite, 1, false, false, PF_Err_NONE},
    {"16-bit: colour suite", Command::kRender, k16, kLegacy, CB::kAcquireSuite, 2, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"16-bit: sampling suite", Command::kRender, k16, kSmart, CB::kAcquireSuite, 3, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"float: colour suite", Command::kRender, kF, kSmart, CB::kAcquireSuite, 2, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"float: sampling suite", Command::kRender, kF, kSmart, CB::kAcquireSuite, 3, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"float: iteration suite", Command::kRender, kF, kLegacy, CB::kAcquireSuite, 4, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"float: every suite", Command::kRender, kF, kSmart, CB::kAcquireSuite, 1, true, false, PF_Err_BAD_CALLBACK_PARAM},
    // A suite the host does not have at all is the same as one it fails to give.
    {"8-bit: no sampling suite", Command::kRender, k8, kLegacy, CB::kAcquireSuite, 0, false, false,
     PF_Err_BAD_CALLBACK_PARAM, false, "PF Sampling8 Suite/1"},
    {"16-bit: no colour suite", Command::kRender, k16, kLegacy, CB::kAcquireSuite, 0, false, false,
     PF_Err_BAD_CALLBACK_PARAM, false, "PF ColorParamSuite/1"},
    {"16-bit: no sampling suite", Command::kRender, k16, kLegacy, CB::kAcquireSuite, 0, false, false,
     PF_Err_BAD_CALLBACK_PARAM, false, "PF Sampling16 Suite/1"},
    {"float: no sampling suite", Command::kRender, kF, kLegacy, CB::kAcquireSuite, 0, false, false,
     PF_Err_BAD_CALLBACK_PARAM, false, "PF SamplingFloat Suite/1"},
    {"float: no iteration suite", Command::kRender, kF, kLegacy, CB::kAcquireSuite, 0, false, false,
     PF_Err_BAD_CALLBACK_PARAM, false, "PF iterateFloat Suite/1"},

    // The world suite's answer is not examined: a format it failed to give stays unknown.
    {"pixel format query fails", Command::kRender, k16, kSmart, CB::kGetPixelFormat, 1, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    // A failed float colour falls back to the 8-bit colour, silently.
    {"16-bit: float colour fails", Command::kRender, k16, kSmart, CB::kColorFromColorDef, 1, false, false, PF_Err_NONE},
    {"float: float colour fails", Command::kRender, kF, kLegacy, CB::kColorFromColorDef, 1, false, false, PF_Err_NONE},

    // Layer and output checkouts, the pixel loop and the composite pass their codes on.
    {"probe layer checkout", Command::kRender, k16, kSmart, CB::kCheckoutLayer, 1, false, false, kHostCode},
    {"8-bit: probe layer checkout", Command::kRender, k8, kSmart, CB::kCheckoutLayer, 1, false, false, kHostCode},
    {"real layer checkout", Command::kRender, k8, kSmart, CB::kCheckoutLayer, 2, false, false, kHostCode},
    {"8-bit: layer pixels", Command::kRender, k8, kSmart, CB::kCheckoutLayerPixels, 1, false, false, kHostCode},
    {"layer pixels", Command::kRender, kF, kSmart, CB::kCheckoutLayerPixels, 1, false, false, kHostCode},
    {"output world", Command::kRender, k16, kSmart, CB::kCheckoutOutput, 1, false, false, kHostCode},
    {"8-bit: output world", Command::kRender, k8, kSmart, CB::kCheckoutOutput, 1, false, false, kHostCode},
    {"8-bit iterator", Command::kRender, k8, kLegacy, CB::kIterator, 1, false, false, kHostCode},
    {"16-bit iterator", Command::kRender, k16, kSmart, CB::kIterator, 1, false, false, kHostCode},
    {"float iterator", Command::kRender, kF, kSmart, CB::kIterator, 1, false, false, kHostCode},
    {"one sample of many", Command::kRender, k16, kLegacy, CB::kSampler, 7, false, false, kHostCode},
    {"every sample", Command::kRender, kF, kSmart, CB::kSampler, 1, true, false, kHostCode},
    {"composite", Command::kRender, k8, kSmart, CB::kTransferRect, 1, false, false, kHostCode},
    {"float composite", Command::kRender, kF, kLegacy, CB::kTransferRect, 1, false, false, kHostCode},
    {"clearing an empty request", Command::kRender, k16, kSmart, CB::kFill, 1, false, false, kHostCode, true},

    // Memory exhausted inside a host callback: 4, whatever was held is handed back.
    {"throw: world suite", Command::kRender, k8, kSmart, CB::kAcquireSuite, 1, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: colour suite", Command::kRender, k16, kSmart, CB::kAcquireSuite, 2, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: float iteration suite", Command::kRender, kF, kLegacy, CB::kAcquireSuite, 4, false, true,
     PF_Err_OUT_OF_MEMORY},
    {"throw: float colour", Command::kRender, kF, kSmart, CB::kColorFromColorDef, 1, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: pixel format", Command::kRender, k16, kLegacy, CB::kGetPixelFormat, 1, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: layer checkout", Command::kRender, k16, kSmart, CB::kCheckoutLayer, 2, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: layer pixels", Command::kRender, k8, kSmart, CB::kCheckoutLayerPixels, 1, false, true,
     PF_Err_OUT_OF_MEMORY},
    {"throw: output world", Command::kRender, kF, kSmart, CB::kCheckoutOutput, 1, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: iterator", Command::kRender, k16, kSmart, CB::kIterator, 1, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: composite", Command::kRender, k8, kLegacy, CB::kTransferRect, 1, false, true, PF_Err_OUT_OF_MEMORY},
    {"throw: clearing", Command::kRender, kF, kSmart, CB::kFill, 1, false, true, PF_Err_OUT_OF_MEMORY, true},

    // Panel updates: the first two results are not examined, the third ("Direction") is the answer.
    {"panel: first update", Command::kPanel, k8, kSmart, CB::kUpdateParamUI, 1, false, false, PF_Err_NONE},
    {"panel: second update", Command::kPanel, k8, kSmart, CB::kUpdateParamUI, 2, false, false, PF_Err_NONE},
    {"panel: third update", Command::kPanel, k8, kSmart, CB::kUpdateParamUI, 3, false, false, kHostCode},
    {"panel: param utils suite", Command::kPanel, k8, kSmart, CB::kAcquireSuite, 1, false, false,
     PF_Err_BAD_CALLBACK_PARAM},
    {"panel: throw in update", Command::kPanel, k8, kSmart, CB::kUpdateParamUI, 2, false, true, PF_Err_OUT_OF_MEMORY},
    {"panel: throw in suite", Command::kPanel, k8, kSmart, CB::kAcquireSuite, 1, false, true, PF_Err_OUT_OF_MEMORY},

    // Registration stops at the first refused parameter and returns the host's code.
    {"add_param: first", Command::kParamsSetup, k8, kSmart, CB::kAddParam, 1, false, false, kHostCode},
    {"add_param: third", Command::kParamsSetup, k8, kSmart, CB::kAddParam, 3, false, false, kHostCode},
    {"add_param: tenth", Command::kParamsSetup, k8, kSmart, CB::kAddParam, 10, false, false, kHostCode},
    {"add_param: throw at fifth", Command::kParamsSetup, k8, kSmart, CB::kAddParam, 5, false, true,
     PF_Err_OUT_OF_MEMORY},
};

class HostFaultsTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(host_.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host_.ParamsSetup(), PF_Err_NONE);
    // Every stage of a render has work to do: rays, a float colour, a composite.
    ParamValue fixed_colour;
    fixed_colour.integer = 0;
    host_.params().SetValue(kParamColorFromSource, fixed_colour);
    ParamValue colour;
    colour.color = PF_Pixel8{255, 40, 200, 90};
    colour.has_float_color = true;
    colour.float_color = PF_PixelFloat{1.0f, 0.25f, 0.75f, 0.5f};
    host_.params().SetValue(kParamColor, colour);
    ParamValue screen;
    screen.integer = kTransferScreen;
    host_.params().SetValue(kParamTransferMode, screen);
  }

  PF_Err Render(const FaultCase& c, HostWorld* out) {
    const HostWorld& layer = c.depth == k8 ? layer8_ : c.depth == k16 ? layer16_ : layer_float_;
    FrameRequest request;
    request.layer = &layer;
    request.time = 0;
    request.path = c.path;
    if (c.empty_request) request.region = PF_LRect{5, 5, 5, 9};
    return host_.RenderFrame(request, out);
  }

  PF_Err Run(const FaultCase& c) {
    HostWorld out;
    switch (c.command) {
      case Command::kRender:
        return Render(c, &out);
      case Command::kPanel:
        return host_.UpdateParamsUI(PF_Cmd_UPDATE_PARAMS_UI, 0);
      case Command::kParamsSetup:
        return host_.ParamsSetup();
    }
    return -1;
  }

  void ExpectNothingHeld(const char* when) {
    const HostCounters counters = host_.counters();
    EXPECT_EQ(counters.param_checkouts, counters.param_checkins) << when;
    EXPECT_EQ(counters.suites_held, 0) << when;
    EXPECT_EQ(counters.layer_checkouts_held, 0) << when;
  }

  Host host_{&MainEntry};
  HostWorld layer8_ = PatternLayer(k8, 23, 17);
  HostWorld layer16_ = PatternLayer(k16, 23, 17);
  HostWorld layer_float_ = PatternLayer(kF, 23, 17);
};

TEST_P(HostFaultsTest, CommandAnswersByTheRulesAndHandsEverythingBack) {
  const FaultCase& c = GetParam();

  // The frame a healthy host gets, before any fault.
  HostWorld reference;
  ASSERT_EQ(Render(c, &reference), PF_Err_NONE);

  if (c.withheld_suite != nullptr) {
    host_.settings().withheld_suites.insert(c.withheld_suite);
  } else {
    FaultPlan plan;
    plan.fail_at = c.fail_at;
    plan.fail_every_after = c.every_after;
    plan.code = kHostCode;
    plan.throw_bad_alloc = c.throws;
    host_.settings().faults.Set(c.callback, plan);
  }

  EXPECT_EQ(Run(c), c.expected);
  EXPECT_GE(host_.settings().faults.Calls(c.callback), c.fail_at) << "the planned call never happened";
  ExpectNothingHeld("after the failing command");

  if (c.command == Command::kParamsSetup) {
    // The parameters before the refused one stay registered, in their order, none after it was
    // tried, and no count is announced (the host's record stays as it was handed over, 0).
    EXPECT_EQ(host_.params().size(), c.fail_at);
    EXPECT_EQ(host_.settings().faults.Calls(CB::kAddParam), c.fail_at);
    const char* const registration_order[] = {"",          "Intensity",         "Center",
                                              "Radius",    "Warp Softness",     "Shape",
                                              "Direction", "Color from Source", "Allow Brightening",
                                              "Color",     "Transfer Mode"};
    const int last = static_cast<int>(c.fail_at) - 1;
    EXPECT_EQ(host_.params().at(last).DisplayName(), registration_order[last]);
    EXPECT_EQ(host_.num_params(), 0);
  }
  if (c.command == Command::kPanel) {
    // The updates go Color, Allow Brightening, Direction. A refused one changes nothing and the
    // others are still sent; after a throw nothing more is sent; without the suite, nothing is.
    const PF_ParamIndex order[] = {kParamColor, kParamAllowBrightening, kParamDirection};
    for (std::int64_t k = 1; k <= 3; ++k) {
      const bool sent = c.callback == CB::kUpdateParamUI && (k < c.fail_at || (k > c.fail_at && !c.throws));
      EXPECT_EQ(host_.params().at(order[k - 1]).ui_updates, sent ? 1 : 0) << "update " << k;
    }
  }

  // The process is well: the same host renders the same frame again once the fault is gone.
  host_.settings().faults.Clear();
  host_.settings().withheld_suites.clear();
  if (c.command == Command::kParamsSetup) SetUp();
  HostWorld again;
  ASSERT_EQ(Render(c, &again), PF_Err_NONE);
  EXPECT_TRUE(SameWorldBytes(reference, again));
  ExpectNothingHeld("after the healthy command");
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    const char ch = *p;
    name += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachCallback, HostFaultsTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace lumivane::test
