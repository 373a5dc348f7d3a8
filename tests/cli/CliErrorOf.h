// The message of the CliError a call throws, for tests of error texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli/CliError.h"

namespace lumivane::cli::testing {

// A test failure (and an empty message) when the call throws nothing.
template <class Call> std::string CliErrorOf(Call&& call) {
  try {
    call();
  } catch (const CliError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error was raised";
  return "";
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace lumivane::cli::testing
