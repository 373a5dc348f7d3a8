// 16.16 fixed point (PF_Fixed) and double, one conversion each way, for the host, its tools and
// tests: a value becomes a double as value * 2^-16 (exact), never an integer division.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// A 16.16 value as the number it stands for; exact.
inline double FixedToDouble(PF_Fixed value) { return static_cast<double>(value) * 0x1p-16; }

// The nearest 16.16 value to a number already in units of 2^-16 (halves away from zero), saturated
// to the 32-bit range; NaN gives 0.
inline PF_Fixed RoundToFixed(double units) {
  if (std::isnan(units)) return 0;
  if (units >= 2147483647.0) return INT32_MAX;
  if (units <= -2147483648.0) return INT32_MIN;
  return static_cast<PF_Fixed>(std::llround(units));
}

// The nearest 16.16 value to a number, saturated as RoundToFixed.
inline PF_Fixed FixedFromDouble(double value) { return RoundToFixed(value * 65536.0); }

// A 16.16 value as the shortest decimal that reads back as that value ("0.1" for 6554, "10000",
// "32767.99998" for the largest value), for messages and listings: what a user would have typed for it.
inline std::string FixedText(PF_Fixed value) {
  const double number = FixedToDouble(value);
  char text[32];
  for (int decimals = 0;; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    double read = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), read);
    // Five decimals always suffice: neighbouring values lie 2^-16 (about 1.5e-5) apart.
    if (std::llround(read * 65536.0) == value || decimals == 5) break;
  }
  return text;
}

}  // namespace lumivane::standalone
