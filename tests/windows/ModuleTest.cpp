// The Windows module as the editing application sees it: loaded at run time, its PiPL resource
// read back, and every command driven through the exported MainEntry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "resources/PiplFormat.h"
#include "standalone/Host.h"
#include "tests/support/FrameSet.h"
#include "tests/windows/LoadedModule.h"
#include "tests/support/RawFrame.h"
#include "tests/support/ReferenceFrames.h"

namespace lumivane::test {
namespace {

using standalone::Host;
using standalone::HostWorld;
using standalone::PixelDepth;
using standalone::RenderPath;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string("environment variable ") + name + " is not set");
  return value;
}

const LoadedModule& Module() {
  static const LoadedModule module(Environment("LUMIVANE_AEX"));
  return module;
}

constexpr int kPiplNumber = 16000;
constexpr int kEnglishUnitedStates = 1033;

// A host that has run global and parameter setup through the loaded module.
std::unique_ptr<Host> HostAfterSetup() {
  auto host = std::make_unique<Host>(Module().entry());
  EXPECT_EQ(host->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host->ParamsSetup(), PF_Err_NONE);
  return host;
}

std::vector<std::uint8_t> PiplResource() { return Module().Resource(L"PIPL", kPiplNumber, kEnglishUnitedStates); }

TEST(Module, ExportsMainEntryUndecorated) {
  EXPECT_NE(Module().entry(), nullptr);
  EXPECT_TRUE(Module().Exports("MainEntry"));
  for (const char* decorated : {"_MainEntry", "MainEntry@48", "_Z9MainEntry", "DllMain"}) {
    EXPECT_FALSE(Module().Exports(decorated)) << decorated;
  }
}

TEST(Module, PiplResourceCarriesEveryProperty) {
  const std::vector<std::uint8_t> bytes = PiplResource();
  const std::vector<pipl::Entry> entries = pipl::Parse(bytes);
  enum class Kind { kFourCC, kPascal, kCString, kNumber };
  struct Expected {
    const char* key;
    Kind kind;
    const char* text;
    std::uint32_t number;
  };
  const Expected expected[] = {
      {"kind", Kind::kFourCC, nullptr, pipl::FourCC("eFKT")},
      {"name", Kind::kPascal, "Lumivane", 0},
      {"catg", Kind::kPascal, "$$$/AE/Effect/Category/Generate=Generate", 0},
      {"8664", Kind::kCString, "MainEntry", 0},
      {"ePVR", Kind::kNumber, nullptr, 0x00020000},  // 2.0
      {"eSVR", Kind::kNumber, nullptr, 0x000D0000},  // 13.0
      {"eVER", Kind::kNumber, nullptr, 0x000C8600},
      {"eINF", Kind::kNumber, nullptr, 0},
      {"eGLO", Kind::kNumber, nullptr, 0x06000040},
      {"eGL2", Kind::kNumber, nullptr, 0x08001400},
      {"eMNA", Kind::kPascal, "Lumivane", 0},
      {"aeFL", Kind::kNumber, nullptr, 0},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const pipl::Entry& entry = entries[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(pipl::FourCCText(entry.key), want.key);
    EXPECT_EQ(pipl::FourCCText(entry.vendor), "8BIM");
    EXPECT_EQ(entry.id, 0);
    switch (want.kind) {
      case Kind::kPascal: EXPECT_EQ(pipl::DataPascalString(entry), want.text); break;
      case Kind::kCString: EXPECT_EQ(pipl::DataCString(entry), want.text); break;
      case Kind::kFourCC:
      case Kind::kNumber: EXPECT_EQ(pipl::DataUInt32(entry), want.number); break;
    }
  }
}

TEST(Module, PiplResourceIsTheGeneratedListVerbatim) {
  std::ifstream in(Environment("LUMIVANE_PIPL"), std::ios::binary);
  ASSERT_TRUE(in) << Environment("LUMIVANE_PIPL");
  const std::vector<std::uint8_t> generated((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PiplResource(), generated);
}

TEST(Module, AboutText) {
  const std::string description = std::string("Norvale 1.8.4\rLumivane, v1.9  (Wintel x64)\r") +
                                  LUMIVANE_TEST_COPYRIGHT + "\r\rSimulate Lumivane warped from layer pixels.";
  struct Case {
    const char* name;
    std::string arrival;
    std::string expected;
  };
  const std::string long_arrival(300, 'x');
  const Case cases[] = {
      {"empty message on arrival", "", description},
      {"arrival text follows", "host text", description + "host text"},
      {"cut to 255 characters", long_arrival, (description + long_arrival).substr(0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(Module().entry());
    std::string text;
    ASSERT_EQ(host.About(&text, c.arrival), PF_Err_NONE);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(Module, GlobalSetupMatchesThePipl) {
  Host host(Module().entry());
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  const std::vector<pipl::Entry> entries = pipl::Parse(PiplResource());
  auto pipl_number = [&](const char* key) {
    for (const pipl::Entry& e : entries)
      if (e.key == pipl::FourCC(key)) return pipl::DataUInt32(e);
    ADD_FAILURE() << "no " << key;
    return 0u;
  };
  EXPECT_EQ(host.effect_version(), 0x000C8600u);
  EXPECT_EQ(host.effect_version(), pipl_number("eVER"));
  EXPECT_EQ(static_cast<std::uint32_t>(host.out_flags()), pipl_number("eGLO"));
  EXPECT_EQ(static_cast<std::uint32_t>(host.out_flags2()), pipl_number("eGL2"));
}

TEST(Module, ParameterSetupRegistersTheTenControls) {
  const std::unique_ptr<Host> host_owner = HostAfterSetup();
  Host& host = *host_owner;
  ASSERT_EQ(host.params().size(), kParamCount);
  const std::pair<const char*, int> names[] = {
      {"Intensity", kParamIntensity},   {"Center", kParamCenter},
      {"Radius", kParamRadius},         {"Warp Softness", kParamWarpSoftness},
      {"Shape", kParamShape},           {"Direction", kParamDirection},
      {"Color from Source", kParamColorFromSource}, {"Allow Brightening", kParamAllowBrightening},
      {"Color", kParamColor},           {"Transfer Mode", kParamTransferMode},
  };
  for (const auto& [name, index] : names) EXPECT_EQ(host.params().Find(name), index) << name;
}

TEST(Module, PanelUpdatesGreyOutTheControlsThatDoNotApply) {
  struct Case {
    const char* name;
    PF_Cmd cmd;
    A_long color_from_source;
    A_long shape;
    bool color_disabled;
    bool brightening_disabled;
    bool direction_disabled;
  };
  const Case cases[] = {
      {"defaults", PF_Cmd_UPDATE_PARAMS_UI, 1, kShapeRound, true, false, true},
      {"fixed colour", PF_Cmd_USER_CHANGED_PARAM, 0, kShapeRound, false, true, true},
      {"square", PF_Cmd_USER_CHANGED_PARAM, 1, kShapeSquare, true, false, false},
      {"square, fixed colour", PF_Cmd_UPDATE_PARAMS_UI, 0, kShapeSquare, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Host> host_owner = HostAfterSetup();
    Host& host = *host_owner;
    standalone::ParamValue v;
    v.integer = c.color_from_source;
    host.params().SetValue(kParamColorFromSource, v);
    v.integer = c.shape;
    host.params().SetValue(kParamShape, v);
    ASSERT_EQ(host.UpdateParamsUI(c.cmd, 0), PF_Err_NONE);
    auto disabled = [&](int index) { return (host.params().at(index).ui_flags & PF_PUI_DISABLED) != 0; };
    EXPECT_EQ(disabled(kParamColor), c.color_disabled);
    EXPECT_EQ(disabled(kParamAllowBrightening), c.brightening_disabled);
    EXPECT_EQ(disabled(kParamDirection), c.direction_disabled);
    // Only the angle collapses when it is greyed out (enabling sends the flags back unchanged).
    if (c.direction_disabled) {
      EXPECT_NE(host.params().at(kParamDirection).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
    }
    EXPECT_EQ(host.params().at(kParamColor).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
    const standalone::HostCounters counters = host.counters();
    EXPECT_EQ(counters.suites_held, 0);
  }
}

// Every frame of the cross-platform set, through the loaded module, against the same frame from
// the effect linked into this test and against the reference frame in the tree: the module
// boundary must change nothing. Commands leave nothing checked out or acquired.
class ModuleFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ModuleFrame, RendersLikeTheLinkedEffectAndLeavesNothingHeld) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<Host> host_owner = HostAfterSetup();
  Host& host = *host_owner;
  ConfigureCase(host, c);
  const HostWorld layer = MakeLayer(c.depth);
  standalone::FrameRequest request;
  request.layer = &layer;
  request.time = host.settings().time_step;
  request.path = c.path;
  HostWorld out;
  ASSERT_EQ(host.RenderFrame(request, &out), PF_Err_NONE);
  const standalone::HostCounters counters = host.counters();
  EXPECT_EQ(counters.param_checkouts, counters.param_checkins);
  EXPECT_GT(counters.param_checkouts, 0);
  EXPECT_EQ(counters.suites_held, 0);
  EXPECT_EQ(counters.layer_checkouts_held, 0);

  const RawFrame from_module = FrameOf(out);
  const RawFrame linked = FrameOf(RenderCase(&MainEntry, c));
  const auto diff = FirstDifference(linked, from_module);
  EXPECT_FALSE(diff.has_value()) << *diff;
  EXPECT_EQ(FrameHash(from_module), ReferenceHashOf(c.name)) << "the module's frame is not the reference frame";
  const RawFrame blank = FrameOf(HostWorld(c.depth, out.width(), out.height()));
  EXPECT_TRUE(FirstDifference(blank, from_module).has_value()) << "the frame stayed empty";
}

INSTANTIATE_TEST_SUITE_P(FrameSet, ModuleFrame, ::testing::ValuesIn(FrameCases()),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace lumivane::test
