// The host's own sine and cosine: the Linux and Windows builds hand the effect these, so they
// must be accurate as well as identical.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "standalone/core/HostTrig.h"

namespace lumivane::test {
using namespace standalone;
namespace {

#ifndef _WIN32
// Distance in units in the last place, across zero too.
std::int64_t UlpDistance(double a, double b) {
  auto ordered = [](double v) {
    const std::int64_t i = std::bit_cast<std::int64_t>(v);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}
#endif

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(HostTrig, ExactValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double (*fn)(double);
    double x;
    double expected;
  };
  // Expected values worked out with exact rational arithmetic on the double arguments.
  const Case cases[] = {
      {"sin +0", HostSin, 0.0, 0.0},
      {"sin -0 keeps the sign", HostSin, -0.0, -0.0},
      {"cos -0", HostCos, -0.0, 1.0},
      {"sin of a tiny value is the value", HostSin, 0x1p-30, 0x1p-30},
      {"cos of a tiny value is 1", HostCos, -0x1p-30, 1.0},
      {"sin of the double nearest pi", HostSin, 3.141592653589793, 0x1.1a62633145c07p-53},
      {"cos of the double nearest pi/2", HostCos, 1.5707963267948966, 0x1.1a62633145c07p-54},
      {"sin of minus the double nearest pi", HostSin, -3.141592653589793, -0x1.1a62633145c07p-53},
      {"sin 1e22", HostSin, 1e22, -0x1.b453ab76bf397p-1},
      // The double closest to a multiple of pi/2: the reduction needs more than 120 bits of 2/pi.
      {"cos of the hardest reduction", HostCos, 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
      {"sin of the hardest reduction", HostSin, 0x1.6ac5b262ca1ffp+849, 1.0},
      {"sin of the largest double", HostSin, std::numeric_limits<double>::max(), 0x1.452fc98b34e97p-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bits(c.fn(c.x)), Bits(c.expected)) << std::hexfloat << c.fn(c.x) << " expected " << c.expected;
  }
  for (double x : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(HostSin(x))) << x;
    EXPECT_TRUE(std::isnan(HostCos(x))) << x;
  }
}

// glibc's sine and cosine are within an ulp of the true value (in practice correctly rounded);
// the host's must stay within one ulp of them. mingw-w64's are not that accurate, so this
// comparison runs on Linux only.
TEST(HostTrig, WithinAnUlpOfTheCLibrary) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C library's sin and cos are less accurate than one ulp";
#else
  struct Range {
    const char* name;
    double low;
    double high;
    int steps;
  };
  const Range ranges[] = {
      {"the effect's angles, -3600 to 3600 degrees in radians", -62.83185307179586, 62.83185307179586, 400000},
      {"around pi/4, where the polynomials meet", 0.78, 0.79, 100000},
      {"small", 1e-9, 1e-3, 20000},
      {"medium", 1e3, 1e7, 50000},
      {"large", 1e15, 1e19, 50000},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.name);
    std::int64_t worst = 0;
    double worst_x = 0;
    for (int i = 0; i <= r.steps; ++i) {
      const double x = r.low + (r.high - r.low) * (static_cast<double>(i) / r.steps);
      for (bool sine : {true, false}) {
        const std::int64_t d = sine ? UlpDistance(HostSin(x), std::sin(x)) : UlpDistance(HostCos(x), std::cos(x));
        if (d > worst) {
          worst = d;
          worst_x = x;
        }
      }
    }
    EXPECT_LE(worst, 1) << "at " << std::hexfloat << worst_x;
  }
  // Every binary exponent up to the largest, with an awkward mantissa.
  for (int e = -40; e <= 1023; ++e) {
    const double x = std::ldexp(1.7320508075688772, e);
    EXPECT_LE(UlpDistance(HostSin(x), std::sin(x)), 1) << std::hexfloat << x;
    EXPECT_LE(UlpDistance(HostCos(-x), std::cos(-x)), 1) << std::hexfloat << -x;
  }
#endif
}

}  // namespace
}  // namespace lumivane::test
