// The CliError a call throws, for tests of error texts and kinds.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/CliError.h"

namespace lumivane::test {

// A test failure (and nothing) when the call throws nothing.
template <class Call>
std::optional<cli::CliError> CaughtCliError(Call&& call) {
  try {
    call();
  } catch (const cli::CliError& error) {
    return error;
  }
  ADD_FAILURE() << "no error was raised";
  return std::nullopt;
}

// The message (empty when nothing was thrown).
template <class Call>
std::string CliErrorOf(Call&& call) {
  const std::optional<cli::CliError> error = CaughtCliError(call);
  return error ? error->what() : "";
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace lumivane::test
