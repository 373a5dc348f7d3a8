// Conversion of a float input position to the sampler's 16.16 position, offset added with wrap-around.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernels/SamplePosition.h"
#include "tests/kernels/NonFiniteInputs.h"

namespace lumivane::test {
namespace {

struct PositionCase {
  const char* name;
  float value;
  PF_Fixed offset;
  // INT32_MIN is the exact result for -2^31 and also what NaN or an out-of-range value converts to
  // before `offset` is added.
  PF_Fixed expected;
};

// The offset joins after truncation: -5.5 becomes -5, then 65531. Adding it first would give
// 65530.5 and truncate to 65530.
const PositionCase kPositionCases[] = {
    {"zero", 0.0f, 0, 0},
    {"truncated, not rounded", 1.9f, 0, 1},
    {"negative truncated toward zero", -1.9f, 0, -1},
    {"fraction dropped above a pixel", 65536.75f, 0, 65536},
    {"offset added", -5.5f, 65536, 65531},
    {"largest float below 2^31 kept", 2147483520.0f, 0, 2147483520},
    {"2^31 is out of range", 0x1p31f, 0, INT32_MIN},
    {"-2^31 is in range", -0x1p31f, 0, INT32_MIN},
    {"far above", 3.0e9f, 0, INT32_MIN},
    {"far below", -3.0e9f, 0, INT32_MIN},
    {"infinity", kInf, 0, INT32_MIN},
    {"minus infinity", -kInf, 0, INT32_MIN},
    {"NaN", kNaN, 0, INT32_MIN},
    {"NaN plus offset", kNaN, 196608, INT32_MIN + 196608},
    // 0x80000000 + 0xFFFB0000 = 0x7FFB0000 modulo 2^32.
    {"out of range, negative offset wraps", 3.0e9f, -327680, 2147155968},
    // 2147483520 + 131072 = 2147614592 = -2147352704 modulo 2^32.
    {"in range, positive offset wraps", 2147483520.0f, 131072, -2147352704},
};

TEST(SamplePosition, ConvertsAndWraps) {
  for (const PositionCase& c : kPositionCases) {
    SCOPED_TRACE(c.name);
    // A mismatch doesn't stop the loop, so the remaining rows still run.
    EXPECT_EQ(c.expected, ToSamplePosition(c.value, c.offset));
  }
}

}  // namespace
}  // namespace lumivane::test
