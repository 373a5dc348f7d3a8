/*
 * Looks up a suite's name and version by slot and keeps the pointer the host returns. The typed
 * accessors pass their slot to Acquire and cast the untyped result to that suite's struct.
 * References they return must not outlive the cache, whose destructor releases the suites through
 * the same table.
 */
#include "host/SuiteCache.h"

#include <iterator>

#include "host/HostError.h"

namespace lumivane {
namespace {

struct SuiteName {
  const char* name;
  std::int32_t version;
};

// By slot, in the order of SuiteCache::Slot.
constexpr SuiteName kSuiteNames[] = {
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2}, {kPFSampling8Suite, kPFSampling8SuiteVersion1},
    {kPFSampling16Suite, kPFSampling16SuiteVersion1}, {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1},
    {kPFColorParamSuite, kPFColorParamSuiteVersion1}, {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1},
};

}  // namespace

SuiteCache::SuiteCache(SPBasicSuite* basic) : basic_(basic) {
  // This checks only the number of rows. A new suite needs its row at the same position as its
  // slot, or an accessor would cast another suite's pointer.
  static_assert(std::size(kSuiteNames) == kSlotCount);
  // Throwing here means the destructor never runs, so it can use basic_ without a null test.
  if (basic_ == nullptr) ThrowHostError(PF_Err_BAD_CALLBACK_PARAM);
}

SuiteCache::~SuiteCache() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (slots_[slot] != nullptr) basic_->ReleaseSuite(kSuiteNames[slot].name, kSuiteNames[slot].version);
  }
}

const void* SuiteCache::Acquire(Slot slot) {
  if (slots_[slot] != nullptr) return slots_[slot];
  const void* suite = nullptr;
  const SPErr err = basic_->AcquireSuite(kSuiteNames[slot].name, kSuiteNames[slot].version, &suite);
  if (err != kSPNoError || suite == nullptr) ThrowHostError(PF_Err_BAD_CALLBACK_PARAM);
  // Stored only after the check, so the destructor releases just the suites that were obtained.
  slots_[slot] = suite;
  return suite;
}

const PF_ParamUtilsSuite2& SuiteCache::ParamUtils() {
  return *static_cast<const PF_ParamUtilsSuite2*>(Acquire(kParamUtils));
}
const PF_Sampling8Suite1& SuiteCache::Sampling8() {
  return *static_cast<const PF_Sampling8Suite1*>(Acquire(kSampling8));
}
const PF_Sampling16Suite1& SuiteCache::Sampling16() {
  return *static_cast<const PF_Sampling16Suite1*>(Acquire(kSampling16));
}
const PF_SamplingFloatSuite1& SuiteCache::SamplingFloat() {
  return *static_cast<const PF_SamplingFloatSuite1*>(Acquire(kSamplingFloat));
}
const PF_ColorParamSuite1& SuiteCache::ColorParam() {
  return *static_cast<const PF_ColorParamSuite1*>(Acquire(kColorParam));
}
const PF_iterateFloatSuite1& SuiteCache::IterateFloat() {
  return *static_cast<const PF_iterateFloatSuite1*>(Acquire(kIterateFloat));
}

}  // namespace lumivane
