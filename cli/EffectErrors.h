// The host error codes the effect can return, as words for messages.
#pragma once

#include <string>

#include "host/interface/HostInterface.h"

namespace lumivane::cli {

// "error 516 (PF_Err_BAD_CALLBACK_PARAM: ...)".
std::string DescribeEffectError(PF_Err code);

}  // namespace lumivane::cli
