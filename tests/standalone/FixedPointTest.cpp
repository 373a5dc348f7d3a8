// 16.16 values as text: the shortest decimal that reads back as the same value.
#include <gtest/gtest.h>

#include <climits>

#include "standalone/params/FixedPoint.h"

namespace lumivane::test {
namespace {

TEST(FixedText, ShortestDecimalThatReadsBackAsTheValue) {
  struct Case {
    PF_Fixed value;
    const char* text;
  };
  // Worked by hand: a text is right when round(text x 65536) is the value and no shorter text is.
  for (const Case& c : {
           Case{0, "0"},
           Case{65536, "1"},
           Case{-65536 * 400, "-400"},
           Case{98304, "1.5"},  // 1.5 exactly
           Case{6554, "0.1"},   // 0.1 x 65536 = 6553.6
           Case{-6554, "-0.1"},
           Case{6553, "0.09999"},         // 0.1 reads as 6554; 0.0999 as 6547.4; 0.09999 as 6552.98
           Case{1, "0.00002"},            // 0.00002 x 65536 = 1.31
           Case{3, "0.00005"},            // 3.28
           Case{INT_MAX, "32767.99998"},  // 32768 would read as 2^31, beyond the value
           Case{INT_MIN, "-32768"},
       }) {
    EXPECT_EQ(standalone::FixedText(c.value), c.text) << c.value;
  }
}

}  // namespace
}  // namespace lumivane::test
