// The Windows module as the editing application sees it: loaded at run time, its PiPL resource
// read back, its frames, and the entry point's contract suite through the exported MainEntry.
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
#include "tests/effect/EntryContract.h"
#include "tests/support/FrameSet.h"
#include "tests/support/RawFrame.h"
#include "tests/support/ReferenceFrames.h"
#include "tests/windows/LoadedModule.h"

namespace lumivane::test {
namespace {

using standalone::Host;
using standalone::HostWorld;
using standalone::PixelDepth;
using standalone::RenderPath;

// An empty value counts as unset, so a blank path fails with the variable's name and not later as
// an obscure load error.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string("environment variable ") + name + " is not set");
  return value;
}

// Loaded on first use and shared by all tests in the process. If loading throws, the static stays
// uninitialised and the next call tries again, so each test that needs the module reports the
// failure itself.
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
  // GetProcAddress matches whole names, so each spelling is tried separately. A leading underscore
  // and an @ with a byte count are 32-bit calling convention decorations, and _Z9MainEntry is how
  // C++ mangling would begin, with 9 as the length of the name.
  for (const char* decorated : {"_MainEntry", "MainEntry@48", "_Z9MainEntry", "DllMain"}) {
    EXPECT_FALSE(Module().Exports(decorated)) << decorated;
  }
}

TEST(Module, PiplResourceCarriesEveryProperty) {
  const std::vector<std::uint8_t> bytes = PiplResource();
  const std::vector<pipl::Entry> entries = pipl::Parse(bytes);
  enum class Kind { kFourCC, kPascal, kCString, kNumber };
  // Only the field that fits the kind is compared: text for the two string kinds, number for the
  // other two.
  struct Expected {
    const char* key;
    Kind kind;
    const char* text;
    std::uint32_t number;
  };
  // The order matters, because entry i of the resource is checked against row i here. A property
  // added to the resource needs its row at the same position.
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
  // Must be an assertion that stops the test: the loop indexes the expected rows by the entry
  // count and would run past them if the resource held more.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const pipl::Entry& entry = entries[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(pipl::FourCCText(entry.key), want.key);
    EXPECT_EQ(pipl::FourCCText(entry.vendor), "8BIM");
    EXPECT_EQ(entry.id, 0);
    switch (want.kind) {
      case Kind::kPascal:
        EXPECT_EQ(pipl::DataPascalString(entry), want.text);
        break;
      case Kind::kCString:
        EXPECT_EQ(pipl::DataCString(entry), want.text);
        break;
      // A four-character code is compared as the 32-bit number it packs into, so it shares the
      // numeric check.
      case Kind::kFourCC:
      case Kind::kNumber:
        EXPECT_EQ(pipl::DataUInt32(entry), want.number);
        break;
    }
  }
}

// Compares raw bytes, so differences that parsing would pass over also fail, such as padding or
// trailing data.
TEST(Module, PiplResourceIsTheGeneratedListVerbatim) {
  std::ifstream in(Environment("LUMIVANE_PIPL"), std::ios::binary);
  ASSERT_TRUE(in) << Environment("LUMIVANE_PIPL");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> generated((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PiplResource(), generated);
}

// The application can read the PiPL without calling the effect, so the version and flags stated
// there must equal what global setup reports at run time.
TEST(Module, GlobalSetupMatchesThePipl) {
  Host host(Module().entry());
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  const std::vector<pipl::Entry> entries = pipl::Parse(PiplResource());
  auto pipl_number = [&](const char* key) {
    for (const pipl::Entry& e : entries)
      if (e.key == pipl::FourCC(key)) return pipl::DataUInt32(e);
    // ADD_FAILURE records the failure and carries on. The ASSERT macros return without a value and
    // cannot be used in a lambda that returns a number.
    ADD_FAILURE() << "no " << key;
    return 0u;
  };
  // The literal pins the version itself. The comparison with the PiPL alone would still pass if
  // both changed together.
  EXPECT_EQ(host.effect_version(), 0x000C8600u);
  EXPECT_EQ(host.effect_version(), pipl_number("eVER"));
  EXPECT_EQ(static_cast<std::uint32_t>(host.out_flags()), pipl_number("eGLO"));
  EXPECT_EQ(static_cast<std::uint32_t>(host.out_flags2()), pipl_number("eGL2"));
}

// Every frame of the cross-platform set, through the loaded module, against the same frame from
// the effect linked into this test and against the reference frame in the tree: the module
// boundary must change nothing. Commands leave nothing checked out or acquired.
class ModuleFrame : public ::testing::TestWithParam<FrameCase> {};

// Renders one case twice, through the loaded module and through the linked effect, and holds the
// module's frame to three checks: equal to the linked frame, equal to the reference hash, and not
// blank.
TEST_P(ModuleFrame, RendersLikeTheLinkedEffectAndLeavesNothingHeld) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<Host> host_owner = HostAfterSetup();
  Host& host = *host_owner;
  ConfigureCase(host, c);
  const HostWorld layer = MakeLayer(c.depth);
  standalone::FrameRequest request;
  request.layer = &layer;
  // One time step in, so the frame is not taken at time zero.
  request.time = host.settings().time_step;
  request.path = c.path;
  HostWorld out;
  // Stops here on an error, since the checks below need a finished frame in out.
  ASSERT_EQ(host.RenderFrame(request, &out), PF_Err_NONE);
  const standalone::HostCounters counters = host.counters();
  EXPECT_EQ(counters.param_checkouts, counters.param_checkins);
  // Without this, an effect that never checked out a parameter would pass the balance check above
  // with 0 equal to 0.
  EXPECT_GT(counters.param_checkouts, 0);
  EXPECT_EQ(counters.suites_held, 0);
  EXPECT_EQ(counters.layer_checkouts_held, 0);

  const RawFrame from_module = FrameOf(out);
  const RawFrame linked = FrameOf(RenderCase(&MainEntry, c));
  const auto diff = FirstDifference(linked, from_module);
  // The message is evaluated only when the expectation fails, so diff is dereferenced only when it
  // holds a value.
  EXPECT_FALSE(diff.has_value()) << *diff;
  // A case without a row in the reference table yields an empty optional, which equals no hash, so
  // a new case fails until its row is added.
  EXPECT_EQ(FrameHash(from_module), ReferenceHashOf(c.name)) << "the module's frame is not the reference frame";
  // The blank world has the frame's own depth and size, so a difference has to come from the
  // pixels. An empty frame on both sides would otherwise agree with itself.
  const RawFrame blank = FrameOf(HostWorld(c.depth, out.width(), out.height()));
  EXPECT_TRUE(FirstDifference(blank, from_module).has_value()) << "the frame stayed empty";
}

// The entry point's contract (the about text, global setup, the ten records, the panel rules)
// through the loaded module, as tests/effect/EntryContractTests.cpp runs it over the linked one.
INSTANTIATE_TEST_SUITE_P(Loaded, EntryContract,
                         ::testing::Values(EntryPoint{"LoadedModule", [] { return Module().entry(); }}),
                         EntryPointName);

// The case list is built when tests are registered and needs no module. The DLL is loaded only
// once a test body runs.
INSTANTIATE_TEST_SUITE_P(FrameSet, ModuleFrame, ::testing::ValuesIn(FrameCases()),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace lumivane::test
