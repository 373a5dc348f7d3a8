// The command the host is sending on this thread. The basic suite's AcquireSuite and ReleaseSuite
// take no effect reference, so they find their command here.
#pragma once

#include "standalone/HostCommand.h"

namespace lumivane::standalone {

// Null when no command runs on this thread.
HostCommand* CurrentCommand();

// Makes `command` the current one for its lifetime; the previous one returns afterwards.
class CurrentCommandScope {
 public:
  explicit CurrentCommandScope(HostCommand& command);
  CurrentCommandScope(const CurrentCommandScope&) = delete;
  CurrentCommandScope& operator=(const CurrentCommandScope&) = delete;
  ~CurrentCommandScope();

 private:
  HostCommand* previous_;
};

}  // namespace lumivane::standalone
