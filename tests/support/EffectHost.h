// A standalone host running the effect through MainEntry, with global and parameter setup done,
// and helpers to run effect code inside a command the host prepared.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/MainEntry.h"
#include "host/RenderContext.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "standalone/HostCommand.h"
#include "standalone/core/CurrentCommand.h"

namespace lumivane::test {

using standalone::Host;
using standalone::HostCommand;

inline std::unique_ptr<Host> MakeSetUpHost() {
  auto host = std::make_unique<Host>(&MainEntry);
  EXPECT_EQ(host->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host->ParamsSetup(), PF_Err_NONE);
  return host;
}

// A command prepared by the host and made current on this thread, with a RenderContext over it,
// for calling effect functions directly as MainEntry would.
class CommandInProgress {
 public:
  explicit CommandInProgress(Host& host, A_long time = 0) {
    host.PrepareCommand(command_, time, 0, 0, nullptr);
    scope_ = std::make_unique<standalone::CurrentCommandScope>(command_);
  }
  HostCommand& command() { return command_; }
  PF_InData* in_data() { return &command_.in_data; }
  std::unique_ptr<RenderContext> MakeContext() {
    return std::make_unique<RenderContext>(&command_.in_data, &command_.out_data, command_.param_list.data(), nullptr);
  }

 private:
  HostCommand command_;
  std::unique_ptr<standalone::CurrentCommandScope> scope_;
};

}  // namespace lumivane::test
