// Exact argument reduction by pi/2 (Payne-Hanek, with 1344 bits of 2/pi), then the classic
// minimax polynomials on [-pi/4, pi/4]. Plain IEEE double arithmetic and integer arithmetic only,
// so the result depends on nothing but the argument (the build must not contract a*b+c).
#include "standalone/core/HostTrig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumivane::standalone {
namespace {

static_assert(std::numeric_limits<double>::is_iec559);

// 128-bit integers are a GCC and Clang extension on 64-bit targets (both builds have them).
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// The bits of 2/pi after the binary point, most significant first.
constexpr std::uint64_t kTwoOverPi[] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561, 0xb7246e3a424dd2e0,
    0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484, 0xe99c7026b45f7e41, 0x3991d639835339f4,
    0x9c845f8bbdf9283b, 0x1ff897ffde05980f, 0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d,
    0x7527bac7ebe5f17b, 0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d,
    0xa9e391615ee61b08,
};
constexpr int kTwoOverPiLimbs = sizeof kTwoOverPi / sizeof kTwoOverPi[0];

// pi/2 as a sum of two doubles.
constexpr double kHalfPiHi = 1.57079632679489655800e+00;  // 0x3FF921FB54442D18
constexpr double kHalfPiLo = 6.12323399573676603587e-17;  // 0x3C91A62633145C07

std::uint32_t HighWord(double x) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32); }

// 64 bits of 2/pi starting at bit `start` after the point (bit 0 weighs 1/2); the bits before
// the point are zero.
std::uint64_t TwoOverPiBits(int start) {
  if (start <= -64) return 0;
  if (start < 0) return kTwoOverPi[0] >> -start;
  const int limb = start / 64;
  const int shift = start % 64;
  const std::uint64_t high = limb < kTwoOverPiLimbs ? kTwoOverPi[limb] : 0;
  if (shift == 0) return high;
  const std::uint64_t low = limb + 1 < kTwoOverPiLimbs ? kTwoOverPi[limb + 1] : 0;
  return high << shift | low >> (64 - shift);
}

// a * b = p + e exactly (Dekker), without a fused multiply-add.
void TwoProduct(double a, double b, double* p, double* e) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ca = kSplit * a;
  const double a_hi = ca - (ca - a);
  const double a_lo = a - a_hi;
  const double cb = kSplit * b;
  const double b_hi = cb - (cb - b);
  const double b_lo = b - b_hi;
  *p = a * b;
  *e = ((a_hi * b_hi - *p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

// For finite |x| > pi/4: x = n * pi/2 + (y0 + y1) with |y0 + y1| <= pi/4; returns n mod 4.
int ReduceHalfPi(double x, double* y0, double* y1) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  // |x| = m * 2^e with an integer m of 53 bits (x is normal here: |x| > pi/4).
  const std::uint64_t m = (bits & 0x000fffffffffffffULL) | 0x0010000000000000ULL;
  const int e = biased - 1075;

  // Bits of 2/pi that would give multiples of 4 in m * 2^e * (2/pi) are skipped; the next 192
  // bits give x * 2/pi mod 4 to 2^-138, enough for the closest approach of a double to a
  // multiple of pi/2 (about 2^-62).
  const int start = e - 2;
  const std::uint64_t w0 = TwoOverPiBits(start);
  const std::uint64_t w1 = TwoOverPiBits(start + 64);
  const std::uint64_t w2 = TwoOverPiBits(start + 128);
  const u128 p2 = static_cast<u128>(m) * w2;
  const u128 p1 = static_cast<u128>(m) * w1 + static_cast<std::uint64_t>(p2 >> 64);
  const std::uint64_t r0 = m * w0 + static_cast<std::uint64_t>(p1 >> 64);
  const std::uint64_t r1 = static_cast<std::uint64_t>(p1);
  const std::uint64_t r2 = static_cast<std::uint64_t>(p2);
  // (r0 r1 r2) * 2^-190 is x * 2/pi mod 4: the top two bits are the quadrant.
  int n = static_cast<int>(r0 >> 62);
  const u128 fraction = (static_cast<u128>(r0 << 2 | r1 >> 62) << 64) | (r1 << 2 | r2 >> 62);  // * 2^-128
  // Round to the nearest quadrant: a fraction of one half or more counts from the next one.
  if (fraction >> 127) n += 1;
  i128 f = static_cast<i128>(fraction);  // two's complement: fraction - 2^128 when rounded up

  // The fraction as a sum of two doubles.
  int scale = -128;
  constexpr i128 kExactLimit = static_cast<i128>(1) << 116;
  if (f > kExactLimit || f < -kExactLimit) {
    f >>= 11;
    scale += 11;
  }
  const double f_hi = static_cast<double>(f);
  const double f_lo = static_cast<double>(f - static_cast<i128>(f_hi));
  const double r_hi = std::ldexp(f_hi, scale);
  const double r_lo = std::ldexp(f_lo, scale);

  // Times pi/2.
  double p;
  double err;
  TwoProduct(r_hi, kHalfPiHi, &p, &err);
  const double tail = err + (r_hi * kHalfPiLo + r_lo * kHalfPiHi);
  *y0 = p + tail;
  *y1 = tail - (*y0 - p);
  if (std::signbit(x)) {
    *y0 = -*y0;
    *y1 = -*y1;
    n = -n;
  }
  return n & 3;
}

// sin(x + y) for |x| <= pi/4, y a tail below half an ulp of x; y is used when has_tail.
double KernelSin(double x, double y, bool has_tail) {
  constexpr double S1 = -1.66666666666666324348e-01;      // 0xBFC5555555555549
  constexpr double S2 = 8.33333333332248946124e-03;       // 0x3F8111111110F8A6
  constexpr double S3 = -1.98412698298579493134e-04;      // 0xBF2A01A019C161D5
  constexpr double S4 = 2.75573137070700676789e-06;       // 0x3EC71DE357B1FE7D
  constexpr double S5 = -2.50507602534068634195e-08;      // 0xBE5AE5E68A2B9CEB
  constexpr double S6 = 1.58969099521155010221e-10;       // 0x3DE5D93A5ACFD57C
  if ((HighWord(x) & 0x7fffffff) < 0x3e400000) return x;  // |x| < 2^-27: sin x rounds to x
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  if (!has_tail) return x + v * (S1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4, y a tail below half an ulp of x.
double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02;   // 0x3FA555555555554C
  constexpr double C2 = -1.38888888888741095749e-03;  // 0xBF56C16C16C15177
  constexpr double C3 = 2.48015872894767294178e-05;   // 0x3EFA01A019CB1590
  constexpr double C4 = -2.75573143513906633035e-07;  // 0xBE927E4F809C52AD
  constexpr double C5 = 2.08757232129817482790e-09;   // 0x3E21EE9EBDB4B1C4
  constexpr double C6 = -1.13596475577881948265e-11;  // 0xBDA8FAE9BE8838D4
  const std::uint32_t ix = HighWord(x) & 0x7fffffff;
  if (ix < 0x3e400000) return 1.0;  // |x| < 2^-27: cos x rounds to 1
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  if (ix < 0x3fd33333) return 1.0 - (0.5 * z - (z * r - x * y));  // |x| < 0.3
  // 1 - z/2 split as (1 - q) - (z/2 - q) with q about |x|/4, so the subtraction stays exact.
  const double q = ix > 0x3fe90000 ? 0.28125 : std::bit_cast<double>(static_cast<std::uint64_t>(ix - 0x00200000) << 32);
  const double hz = 0.5 * z - q;
  const double a = 1.0 - q;
  return a - (hz - (z * r - x * y));
}

constexpr std::uint32_t kQuarterPiHighWord = 0x3fe921fb;  // |x| <= about pi/4: no reduction
constexpr std::uint32_t kInfHighWord = 0x7ff00000;

}  // namespace

double HostSin(double x) {
  const std::uint32_t ix = HighWord(x) & 0x7fffffff;
  if (ix <= kQuarterPiHighWord) return KernelSin(x, 0.0, false);
  if (ix >= kInfHighWord) return x - x;  // NaN for NaN and infinities
  double y0;
  double y1;
  switch (ReduceHalfPi(x, &y0, &y1)) {
    case 0:
      return KernelSin(y0, y1, true);
    case 1:
      return KernelCos(y0, y1);
    case 2:
      return -KernelSin(y0, y1, true);
    default:
      return -KernelCos(y0, y1);
  }
}

double HostCos(double x) {
  const std::uint32_t ix = HighWord(x) & 0x7fffffff;
  if (ix <= kQuarterPiHighWord) return KernelCos(x, 0.0);
  if (ix >= kInfHighWord) return x - x;
  double y0;
  double y1;
  switch (ReduceHalfPi(x, &y0, &y1)) {
    case 0:
      return KernelCos(y0, y1);
    case 1:
      return -KernelSin(y0, y1, true);
    case 2:
      return -KernelCos(y0, y1);
    default:
      return KernelSin(y0, y1, true);
  }
}

}  // namespace lumivane::standalone
