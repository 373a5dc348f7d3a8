// A failure the user can act on: bad input, a bad flag or value, an output that cannot be written.
// Each carries its kind; main() prints the message and exits with the kind's status, one set of
// codes for the whole command (documented in `lumivane render --help` and the README).
#pragma once

#include <stdexcept>
#include <string>

namespace lumivane::cli {

enum class ErrorKind {
  kInternal,   // out of memory, an unexpected failure of our own
  kArguments,  // a flag, option, control name or value, frame range or pattern
  kInput,      // an input file missing, not a regular file, unreadable, corrupt or inconsistent
  kOutput,     // an output that cannot be created, written, synced or renamed
  kEffect,     // the effect returned an error code
};

class CliError : public std::runtime_error {
 public:
  CliError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  // A bad argument: the kind of most of the command's checks.
  explicit CliError(const std::string& message) : CliError(ErrorKind::kArguments, message) {}

  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace lumivane::cli
