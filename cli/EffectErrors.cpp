/*
 * Puts a host error code into words and turns a failing one into an exception. CheckEffect() takes
 * its message from DescribeEffectError(), so the wording lives in a single switch.
 */
#include "cli/EffectErrors.h"

#include "cli/CliError.h"

namespace lumivane::cli {

std::string DescribeEffectError(PF_Err code) {
  // Stays in place for a code the switch does not list; the message still carries the number.
  const char* meaning = "an error code the host does not define";
  switch (code) {
    case PF_Err_NONE:
      meaning = "PF_Err_NONE: no error";
      break;
    case PF_Err_OUT_OF_MEMORY:
      meaning = "PF_Err_OUT_OF_MEMORY: memory exhausted";
      break;
    case PF_Err_INTERNAL_STRUCT_DAMAGED:
      meaning = "PF_Err_INTERNAL_STRUCT_DAMAGED: a host record was damaged";
      break;
    case PF_Err_INVALID_INDEX:
      meaning = "PF_Err_INVALID_INDEX: a parameter index out of range";
      break;
    case PF_Err_UNRECOGNIZED_PARAM_TYPE:
      meaning = "PF_Err_UNRECOGNIZED_PARAM_TYPE: a parameter of unknown type";
      break;
    case PF_Err_INVALID_CALLBACK:
      meaning = "PF_Err_INVALID_CALLBACK: a host callback that does not exist";
      break;
    case PF_Err_BAD_CALLBACK_PARAM:
      meaning = "PF_Err_BAD_CALLBACK_PARAM: a host suite was missing or a host call was given a bad argument";
      break;
    case PF_Err_INTERRUPT_CANCEL:
      meaning = "PF_Err_INTERRUPT_CANCEL: the render was cancelled";
      break;
    default:
      break;
  }
  return "error " + std::to_string(code) + " (" + meaning + ")";
}

// Meant to wrap each call into the effect: PF_Err_NONE returns quietly, and other codes throw with
// the kind kEffect, which keeps them apart from argument and file errors. `during` must read on
// from "the effect failed".
void CheckEffect(PF_Err code, const std::string& during) {
  if (code != PF_Err_NONE)
    throw CliError(ErrorKind::kEffect, "the effect failed " + during + ": " + DescribeEffectError(code));
}

}  // namespace lumivane::cli
