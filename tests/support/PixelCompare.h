// Equality and printing of the host's pixels in test assertions. Float pixels compare bit for bit:
// the samplers' results are pinned to the last bit.
#pragma once

#include <cstdio>
#include <cstring>
#include <ostream>

#include "host/interface/HostInterface.h"

inline bool operator==(const PF_Pixel8& a, const PF_Pixel8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator==(const PF_Pixel16& a, const PF_Pixel16& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator==(const PF_PixelFloat& a, const PF_PixelFloat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline void PrintTo(const PF_Pixel8& p, std::ostream* os) {
  *os << "{a " << int{p.alpha} << ", r " << int{p.red} << ", g " << int{p.green} << ", b " << int{p.blue} << "}";
}
inline void PrintTo(const PF_Pixel16& p, std::ostream* os) {
  *os << "{a " << p.alpha << ", r " << p.red << ", g " << p.green << ", b " << p.blue << "}";
}
inline void PrintTo(const PF_PixelFloat& p, std::ostream* os) {
  char text[128];
  std::snprintf(text, sizeof text, "{a %a, r %a, g %a, b %a}", double{p.alpha}, double{p.red}, double{p.green},
                double{p.blue});
  *os << text;
}
