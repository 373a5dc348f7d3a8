// The host error codes the effect can return, as words for messages.
#pragma once

#include <string>

#include "host/interface/HostInterface.h"

namespace lumivane::cli {

// "error 516 (PF_Err_BAD_CALLBACK_PARAM: ...)".
std::string DescribeEffectError(PF_Err code);

// Throws CliError "the effect failed <during>: error ..." for a non-zero code.
void CheckEffect(PF_Err code, const std::string& during);

}  // namespace lumivane::cli
