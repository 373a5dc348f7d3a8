// Names for the cases of parameterised suites: googletest takes letters, digits and underscores
// only, and ctest shows the name in place of the case's bytes.
#pragma once

#include <cctype>
#include <string>

namespace lumivane::test {

// The text with every other character as an underscore.
inline std::string TestName(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// A number as a name part: "Minus" before a negative one.
inline std::string NumberName(long long value) {
  return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// A depth as it is named in these tests: 8, 16 or 32 (float).
inline std::string DepthBitsName(int bits) { return bits == 32 ? "Float" : std::to_string(bits) + "Bit"; }

}  // namespace lumivane::test
