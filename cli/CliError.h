// A failure the user can act on: bad input, a bad flag or value, an output that cannot be written.
// main() prints the message and exits with a non-zero status.
#pragma once

#include <stdexcept>
#include <string>

namespace lumivane::cli {

class CliError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumivane::cli
