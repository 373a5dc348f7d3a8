// Failures inside a command are thrown as host error codes and mapped once, at the entry.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

[[noreturn]] inline void ThrowHostError(PF_Err code) { throw code; }

}  // namespace lumivane
