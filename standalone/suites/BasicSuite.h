// The host's basic suite: every other suite is acquired and released through it, by name and
// version, on behalf of the command that runs on the calling thread.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// Error codes of AcquireSuite and ReleaseSuite.
inline constexpr SPErr kSPSuiteNotFoundError = 0x53214664;  // 'S!Fd'
inline constexpr SPErr kSPNoCommandError = 0x21436D64;      // '!Cmd': called outside a command

// Serves the sampling, float-iteration, colour-param, param-utils and world suites. A suite the
// settings withhold ("name/version") is not found; acquisitions are fault-injectable.
SPBasicSuite* BasicSuite();

}  // namespace lumivane::standalone
