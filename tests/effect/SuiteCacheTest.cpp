// The suite cache against a basic suite that records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/SuiteCache.h"

namespace lumivane::test {
namespace {

struct Recorder {
  std::vector<std::string> acquired;
  std::vector<std::string> released;
  SPErr acquire_result = kSPNoError;
  // With kSPNoError here and give_null set, Acquire reports success yet hands back a null suite.
  bool give_null = false;
};
// The suite callbacks are plain functions with no context argument, so they reach the running
// test's record through this pointer. Acquire and Release dereference it unchecked, so it must be
// set before a cache calls them.
Recorder* recorder = nullptr;

// Only the addresses of these two matter: the tests compare them to see which suite came back.
const PF_ColorParamSuite1 kColorSuite{};
const PF_ParamUtilsSuite2 kParamUtilsSuite{};

std::string Key(const char* name, std::int32_t version) { return std::string(name) + "/" + std::to_string(version); }

SPErr Acquire(const char* name, std::int32_t version, const void** suite) {
  // Recorded before the outcome is decided, so refused attempts are counted too.
  recorder->acquired.push_back(Key(name, version));
  *suite = nullptr;
  if (recorder->acquire_result != kSPNoError || recorder->give_null) return recorder->acquire_result;
  *suite = Key(name, version) == "PF ColorParamSuite/1" ? static_cast<const void*>(&kColorSuite)
                                                        : static_cast<const void*>(&kParamUtilsSuite);
  return kSPNoError;
}

SPErr Release(const char* name, std::int32_t version) {
  recorder->released.push_back(Key(name, version));
  return 1234;  // ignored by the cache
}

class SuiteCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { recorder = &record_; }
  void TearDown() override { recorder = nullptr; }
  Recorder record_;
  // Only the acquire and release entries are filled; the cache under test must not call through
  // the others.
  SPBasicSuite basic_{Acquire, Release, nullptr, nullptr, nullptr, nullptr, nullptr};
};

TEST_F(SuiteCacheTest, AcquiresOnceAndReleasesEachWithItsNameOnThrow) {
  try {
    SuiteCache cache(&basic_);
    EXPECT_EQ(&cache.ColorParam(), &kColorSuite);
    EXPECT_EQ(&cache.ColorParam(), &kColorSuite);
    EXPECT_EQ(&cache.ParamUtils(), &kParamUtilsSuite);
    // Unwinding destroys the cache before the handler runs, so its releases are already recorded
    // when the checks below start.
    throw 7;
  } catch (int) {
  }
  // Three accessor calls but two entries: the second ColorParam() is answered from the slot.
  EXPECT_EQ(record_.acquired, (std::vector<std::string>{"PF ColorParamSuite/1", "PF Param Utils Suite/2"}));
  ASSERT_EQ(record_.released.size(), 2u);
  // Size 2 with both names present means one release each; their order is left open.
  EXPECT_NE(std::find(record_.released.begin(), record_.released.end(), "PF ColorParamSuite/1"),
            record_.released.end());
  EXPECT_NE(std::find(record_.released.begin(), record_.released.end(), "PF Param Utils Suite/2"),
            record_.released.end());
}

struct RefusalCase {
  const char* name;
  SPErr result;
  bool give_null;
};

class SuiteCacheRefusal : public SuiteCacheTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SuiteCacheRefusal, Throws516AndLeavesTheSlotEmpty) {
  record_.acquire_result = GetParam().result;
  record_.give_null = GetParam().give_null;
  {
    // The inner block ends the cache's life before the release list is checked, so a release from
    // its destructor would show.
    SuiteCache cache(&basic_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Reset per attempt, so the second call has to throw by itself.
      PF_Err thrown = PF_Err_NONE;
      try {
        cache.Sampling16();
      } catch (PF_Err code) {
        thrown = code;
      }
      EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
    }
  }
  EXPECT_EQ(record_.acquired.size(), 2u) << "an empty slot asks again";
  EXPECT_TRUE(record_.released.empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, SuiteCacheRefusal,
                         ::testing::Values(RefusalCase{"Error", 0x53214664, false},
                                           RefusalCase{"NullSuite", kSPNoError, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SuiteCache, NoBasicSuiteThrows516) {
  PF_Err thrown = PF_Err_NONE;
  try {
    // The throw has to come from the constructor, as no suite is requested. No callback runs
    // either, so the fixture isn't needed.
    SuiteCache cache(nullptr);
  } catch (PF_Err code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
}  // namespace lumivane::test
