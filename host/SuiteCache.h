// The host suites acquired during one command: each on first use, all released when the cache is
// destroyed (also when a failure passes through).
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

class SuiteCache {
 public:
  // Throws PF_Err_BAD_CALLBACK_PARAM when the host gave no basic suite.
  explicit SuiteCache(SPBasicSuite* basic);
  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;
  ~SuiteCache();

  // Each returns the cached suite, acquiring it on the first call; a suite the host does not
  // supply throws PF_Err_BAD_CALLBACK_PARAM and leaves the slot empty.
  const PF_ParamUtilsSuite2& ParamUtils();
  const PF_Sampling8Suite1& Sampling8();
  const PF_Sampling16Suite1& Sampling16();
  const PF_SamplingFloatSuite1& SamplingFloat();
  const PF_ColorParamSuite1& ColorParam();
  const PF_iterateFloatSuite1& IterateFloat();

 private:
  enum Slot { kParamUtils, kSampling8, kSampling16, kSamplingFloat, kColorParam, kIterateFloat, kSlotCount };
  const void* Acquire(Slot slot);

  SPBasicSuite* basic_;
  const void* slots_[kSlotCount] = {};
};

}  // namespace lumivane
