// Infinity and NaN as kernel inputs, named once for the suite (its files share one program).
#pragma once

#include <limits>

namespace lumivane::test {

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace lumivane::test
