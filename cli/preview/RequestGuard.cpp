/*
 * Tells the preview's own page from other callers by two separate checks, one on the Host header
 * and one on a token that the caller keeps and passes back in.
 */
#include "cli/preview/RequestGuard.h"

#include <cctype>
#include <random>

namespace lumivane::cli::preview {

bool IsLoopbackHost(std::string_view host_header, int port) {
  std::string lower;
  for (const char c : host_header) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string with_port = ":" + std::to_string(port);
  for (const std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
    // The port is compared as text: with port 8080, "LOCALHOST:8080" passes and "localhost:80"
    // does not.
    if (lower == name || lower == std::string(name) + with_port) return true;
  }
  return false;
}

std::string NewSessionToken() {
  std::random_device source;  // the kernel's random source on Linux
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = source();
    // High digit first, leading zeros kept, so each word gives exactly eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) token += kDigits[(word >> shift) & 0xF];
  }
  return token;
}

bool TokenMatches(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned>(static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]));
  }
  return difference == 0;
}

}  // namespace lumivane::cli::preview
