// The entry-point contract suite (tests/effect/EntryContractTests.cpp), for each way into the
// effect: a program instantiates it with its entry points.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/MainEntry.h"
#include "standalone/Host.h"

namespace lumivane::test {

using standalone::Host;

struct EntryPoint {
  const char* name;
  // A function, not a pointer: a module loaded at run time is loaded when the first test asks.
  PF_EffectEntryFunc (*get)();
};

inline std::string EntryPointName(const ::testing::TestParamInfo<EntryPoint>& info) { return info.param.name; }

class EntryContract : public ::testing::TestWithParam<EntryPoint> {
 protected:
  PF_EffectEntryFunc entry() const { return GetParam().get(); }
  // A host that has run global and parameter setup through the entry point.
  std::unique_ptr<Host> SetUpHost() const {
    auto host = std::make_unique<Host>(entry());
    EXPECT_EQ(host->GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host->ParamsSetup(), PF_Err_NONE);
    return host;
  }
};

}  // namespace lumivane::test
