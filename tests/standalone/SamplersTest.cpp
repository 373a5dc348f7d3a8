#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

#include "standalone/sampling/Samplers.h"
#include "standalone/world/SimdLevel.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestWorlds.h"

namespace lumivane::test {
using namespace standalone;
namespace {

constexpr PF_Fixed kMin = std::numeric_limits<PF_Fixed>::min();
constexpr PF_Fixed kMax = std::numeric_limits<PF_Fixed>::max();

template <class Pixel>
struct BilinearCase {
  const char* what;
  PF_Fixed x, y;
  Pixel expected;
};

// Samples the 2x2 world {p00, p10; p01, p11} at each case's position, with each instruction set's
// blend this machine runs.
template <class Pixel, std::size_t N>
void ExpectBilinear(const Pixel (&pixels)[4], const BilinearCase<Pixel> (&cases)[N]) {
  TightWorld<Pixel> w(2, 2);
  w.at(0, 0) = pixels[0];
  w.at(1, 0) = pixels[1];
  w.at(0, 1) = pixels[2];
  w.at(1, 1) = pixels[3];
  for (const SimdLevel level : AvailableSimdLevels())
    for (const BilinearCase<Pixel>& c : cases) {
      Pixel out{1, 2, 3, 4};
      SampleBilinearAt(level, w.world(), c.x, c.y, &out);
      EXPECT_EQ(out, c.expected) << c.what << " (" << SimdLevelName(level) << ")";
    }
}

// 2x2 worlds; the expected values are the weighted means worked out by hand, rounded half up.
TEST(SampleBilinear8, HandWorkedValues) {
  const PF_Pixel8 pixels[4] = {{255, 0, 10, 100}, {0, 255, 20, 101}, {255, 255, 30, 200}, {0, 0, 41, 201}};
  const BilinearCase<PF_Pixel8> cases[] = {
      {"centre of (0,0)", 0, 0, {255, 0, 10, 100}},
      {"centre of (1,1), right and lower neighbours outside", 0x10000, 0x10000, {0, 0, 41, 201}},
      // (c00 + c10) / 2: 127.5 -> 128, 15, 100.5 -> 101
      {"half way across", 0x8000, 0, {128, 128, 15, 101}},
      // (c00 + c10 + c01 + c11) / 4: 127.5 -> 128, 25.25 -> 25, 150.5 -> 151
      {"middle of four", 0x8000, 0x8000, {128, 128, 25, 151}},
      // (3 c00 + c10) / 4: 191.25 -> 191, 63.75 -> 64, 12.5 -> 13, 100.25 -> 100
      {"quarter across", 0x4000, 0, {191, 64, 13, 100}},
      // (c00 + 3 c01) / 4: 255, 191.25 -> 191, 25, 175
      {"three quarters down", 0, 0xC000, {255, 191, 25, 175}},
      // c00 / 2 with the left neighbour outside: 127.5 -> 128, 0, 5, 50
      {"half a pixel left of the world", -0x8000, 0, {128, 0, 5, 50}},
      // c10 / 2 with the right neighbour outside: 0, 127.5 -> 128, 10, 50.5 -> 51
      {"half a pixel right of the world", 0x18000, 0, {0, 128, 10, 51}},
      // c00 / 4: 63.75 -> 64, 0, 2.5 -> 3, 25
      {"outside corner, top left", -0x8000, -0x8000, {64, 0, 3, 25}},
      // c11 / 4: 0, 0, 10.25 -> 10, 50.25 -> 50
      {"outside corner, bottom right", 0x18000, 0x18000, {0, 0, 10, 50}},
  };
  ExpectBilinear(pixels, cases);
}

TEST(SampleBilinear16, HandWorkedValues) {
  const PF_Pixel16 pixels[4] = {{32768, 0, 1, 3}, {0, 32768, 0, 0}, {32768, 32767, 1, 0}, {0, 0, 0, 0}};
  const BilinearCase<PF_Pixel16> cases[] = {
      {"centre of (0,0)", 0, 0, {32768, 0, 1, 3}},
      // (c00 + c10) / 2: 16384, 16384, 0.5 -> 1, 1.5 -> 2
      {"half way across", 0x8000, 0, {16384, 16384, 1, 2}},
      // (65535 c00 + c10) / 65536: 32767.5 -> 32768, 0.5 -> 1, 0.99998 -> 1, 2.99995 -> 3
      {"smallest step across", 1, 0, {32768, 1, 1, 3}},
      // (c00 + 65535 c10) / 65536: 0.5 -> 1, 32767.5 -> 32768, 0, 0
      {"largest fraction across", 0xFFFF, 0, {1, 32768, 0, 0}},
      // (c00 + c01) / 2: 32768, 16383.5 -> 16384, 1, 1.5 -> 2
      {"half way down", 0, 0x8000, {32768, 16384, 1, 2}},
      // weights 9, 3, 3, 1 sixteenths: 24576, 196605/16 = 12287.8125 -> 12288, 0.75 -> 1, 1.6875 -> 2
      {"quarter across and down", 0x4000, 0x4000, {24576, 12288, 1, 2}},
      // c10 / 2 with the right neighbour outside: 0, 16384, 0, 0
      {"half a pixel right of the world", 0x18000, 0, {0, 16384, 0, 0}},
      // c00 / 4: 8192, 0, 0.25 -> 0, 0.75 -> 1
      {"outside corner, top left", -0x8000, -0x8000, {8192, 0, 0, 1}},
  };
  ExpectBilinear(pixels, cases);
}

TEST(SampleBilinearFloat, HandWorkedValues) {
  const PF_PixelFloat pixels[4] = {
      {1.0f, 0.5f, 0.25f, 2.0f}, {0.0f, 1.0f, 0.75f, 4.0f}, {0.5f, 0.0f, 1.0f, 8.0f}, {0.0f, 0.0f, 0.0f, 16.0f}};
  const BilinearCase<PF_PixelFloat> cases[] = {
      {"centre of (0,0)", 0, 0, {1.0f, 0.5f, 0.25f, 2.0f}},
      {"centre of (1,1), right and lower neighbours outside", 0x10000, 0x10000, {0.0f, 0.0f, 0.0f, 16.0f}},
      {"half way across", 0x8000, 0, {0.5f, 0.75f, 0.5f, 3.0f}},
      // top = 0.75 c00 + 0.25 c10, bottom = 0.75 c01 + 0.25 c11, out = 0.75 top + 0.25 bottom
      {"quarter across and down", 0x4000, 0x4000, {0.65625f, 0.46875f, 0.46875f, 4.375f}},
      {"half a pixel left of the world", -0x8000, 0, {0.5f, 0.25f, 0.125f, 1.0f}},
      {"half a pixel below the world", 0, 0x18000, {0.25f, 0.0f, 0.5f, 4.0f}},
  };
  ExpectBilinear(pixels, cases);
}

// Rows first, each product and sum rounded to single precision. Summing columns first, fusing a
// product into a sum, or rounding only once would each give 0x1.1eb7aep-3.
TEST(SampleBilinearFloat, ExpressionOrderIsFixed) {
  const PF_PixelFloat a{0.1f, 0.1f, 0.1f, 0.1f}, b{0.7f, 0.7f, 0.7f, 0.7f};
  const float expected = 0x1.1eb7acp-3f;
  ExpectBilinear({a, a, a, b},
                 {BilinearCase<PF_PixelFloat>{"rows first", 0x3333, 0x5555, {expected, expected, expected, expected}}});
}

// The border path (a neighbour outside) and the interior path (all four inside) give the same bits
// when the missing neighbours are zeros inside a larger world.
TEST(SampleBilinearFloat, BorderAndInteriorAgree) {
  const float values[] = {0.1f, 0.7f, 0.3f, 1.7f, 0.9f, 0.33f};
  TightWorld<PF_PixelFloat> small(2, 2);
  TightWorld<PF_PixelFloat> padded(4, 4);  // small at (1,1), zeros around it
  int k = 0;
  for (A_long y = 0; y < 2; ++y)
    for (A_long x = 0; x < 2; ++x, ++k) {
      const PF_PixelFloat p{values[k % 6], values[(k + 1) % 6], values[(k + 2) % 6], values[(k + 3) % 6]};
      small.at(x, y) = p;
      padded.at(x + 1, y + 1) = p;
    }
  const PF_Fixed fractions[] = {0x1234, 0x5555, 0xAAAA, 0xFFFF};
  for (PF_Fixed base_x : {-0x10000, 0, 0x10000})
    for (PF_Fixed base_y : {-0x10000, 0, 0x10000})
      for (PF_Fixed fx : fractions) {
        const PF_Fixed x = base_x + fx, y = base_y + fractions[(fx >> 4) % 4];
        for (const SimdLevel level : AvailableSimdLevels()) {
          PF_PixelFloat border{}, interior{};
          SampleBilinearAt(level, small.world(), x, y, &border);
          SampleBilinearAt(level, padded.world(), x + 0x10000, y + 0x10000, &interior);
          EXPECT_EQ(border, interior) << "x " << x << " y " << y << " (" << SimdLevelName(level) << ")";
        }
      }
}

// Integer depths against a tent filter over every pixel of the world, in exact double arithmetic:
// weight (1 - |px - sx|)(1 - |py - sy|) where positive, the sum rounded half up.
template <class Pixel>
void CheckAgainstTentFilter(A_long max_channel) {
  constexpr A_long kWidth = 5, kHeight = 4;
  TightWorld<Pixel> w(kWidth, kHeight);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> channel(0, max_channel);
  for (A_long y = 0; y < kHeight; ++y)
    for (A_long x = 0; x < kWidth; ++x)
      w.at(x, y) = Pixel{
          static_cast<decltype(Pixel::alpha)>(channel(random)), static_cast<decltype(Pixel::red)>(channel(random)),
          static_cast<decltype(Pixel::green)>(channel(random)), static_cast<decltype(Pixel::blue)>(channel(random))};
  std::uniform_int_distribution<PF_Fixed> column(-2 * 65536, (kWidth + 1) * 65536);
  std::uniform_int_distribution<PF_Fixed> row(-2 * 65536, (kHeight + 1) * 65536);
  for (int i = 0; i < 2000; ++i) {
    const PF_Fixed sx = column(random), sy = row(random);
    double sums[4] = {0, 0, 0, 0};
    for (A_long py = 0; py < kHeight; ++py)
      for (A_long px = 0; px < kWidth; ++px) {
        const double wx = 1.0 - std::fabs(px - sx * 0x1p-16);
        const double wy = 1.0 - std::fabs(py - sy * 0x1p-16);
        if (wx <= 0 || wy <= 0) continue;
        const Pixel& p = w.at(px, py);
        sums[0] += p.alpha * wx * wy;
        sums[1] += p.red * wx * wy;
        sums[2] += p.green * wx * wy;
        sums[3] += p.blue * wx * wy;
      }
    for (const SimdLevel level : AvailableSimdLevels()) {
      Pixel out{};
      SampleBilinearAt(level, w.world(), sx, sy, &out);
      const double got[4] = {double(out.alpha), double(out.red), double(out.green), double(out.blue)};
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(got[c], std::floor(sums[c] + 0.5))
            << "x " << sx << " y " << sy << " channel " << c << " (" << SimdLevelName(level) << ")";
    }
  }
}

TEST(SampleBilinear8, MatchesTentFilterRoundedHalfUp) { CheckAgainstTentFilter<PF_Pixel8>(255); }
TEST(SampleBilinear16, MatchesTentFilterRoundedHalfUp) { CheckAgainstTentFilter<PF_Pixel16>(32768); }

// The integer formula at the ends of its range: every channel value that stresses the 64-bit sum
// (0, 1, full scale, the channel type's largest) against every fraction that puts a weight at 0,
// 1 or 65536, in the interior of a world and on its last pixel (where two neighbours are zeros).
// Expected values from the formula itself, written out in uint64.
template <class Channel>
Channel IntegerFormula(std::uint64_t c00, std::uint64_t c10, std::uint64_t c01, std::uint64_t c11, std::uint64_t fx,
                       std::uint64_t fy) {
  const std::uint64_t wx0 = 65536 - fx, wy0 = 65536 - fy;
  const std::uint64_t sum = c00 * wx0 * wy0 + c10 * fx * wy0 + c01 * wx0 * fy + c11 * fx * fy + (1ull << 31);
  return static_cast<Channel>(sum >> 32);
}

// The formula channel by channel over a 2x2 neighbourhood.
template <class Pixel>
Pixel FormulaPixel(const Pixel& p00, const Pixel& p10, const Pixel& p01, const Pixel& p11, std::uint64_t fx,
                   std::uint64_t fy) {
  using Channel = decltype(Pixel::alpha);
  return Pixel{IntegerFormula<Channel>(p00.alpha, p10.alpha, p01.alpha, p11.alpha, fx, fy),
               IntegerFormula<Channel>(p00.red, p10.red, p01.red, p11.red, fx, fy),
               IntegerFormula<Channel>(p00.green, p10.green, p01.green, p11.green, fx, fy),
               IntegerFormula<Channel>(p00.blue, p10.blue, p01.blue, p11.blue, fx, fy)};
}

template <class Pixel>
void CheckIntegerFormulaAtTheExtremes(std::initializer_list<unsigned> values) {
  using Channel = decltype(Pixel::alpha);
  const std::uint32_t fractions[] = {0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
  TightWorld<Pixel> w(3, 3);
  for (unsigned a : values)
    for (unsigned b : values) {
      // Four distinct corners from two values, each channel a different arrangement.
      const Channel ca = static_cast<Channel>(a), cb = static_cast<Channel>(b);
      const Pixel p00{ca, cb, ca, cb}, p10{cb, ca, ca, cb}, p01{ca, ca, cb, cb}, p11{cb, cb, cb, ca};
      w.at(1, 1) = p00;
      w.at(2, 1) = p10;
      w.at(1, 2) = p01;
      w.at(2, 2) = p11;
      for (std::uint32_t fx : fractions)
        for (std::uint32_t fy : fractions) {
          const Pixel interior_expected = FormulaPixel(p00, p10, p01, p11, fx, fy);
          // From the last pixel (2, 2): its right and lower neighbours lie outside and read as zeros.
          const Pixel border_expected = FormulaPixel(p11, Pixel{}, Pixel{}, Pixel{}, fx, fy);
          for (const SimdLevel level : AvailableSimdLevels()) {
            const char* const name = SimdLevelName(level);
            Pixel out{};
            SampleBilinearAt(level, w.world(), static_cast<PF_Fixed>(0x10000 + fx), static_cast<PF_Fixed>(0x10000 + fy),
                             &out);
            EXPECT_EQ(out, interior_expected) << "a " << a << " b " << b << " fx " << fx << " fy " << fy << " " << name;
            SampleBilinearAt(level, w.world(), static_cast<PF_Fixed>(0x20000 + fx), static_cast<PF_Fixed>(0x20000 + fy),
                             &out);
            EXPECT_EQ(out, border_expected)
                << "border: a " << a << " b " << b << " fx " << fx << " fy " << fy << " " << name;
          }
        }
    }
}

TEST(SampleBilinear8, IntegerFormulaAtTheExtremes) { CheckIntegerFormulaAtTheExtremes<PF_Pixel8>({0, 1, 254, 255}); }
TEST(SampleBilinear16, IntegerFormulaAtTheExtremes) {
  CheckIntegerFormulaAtTheExtremes<PF_Pixel16>({0, 1, 32767, 32768, 65535});
}

// Random channels over the channel type's whole range, random positions in and around a small
// world (every lane of every neighbour differs), against the uint64 formula with zeros outside.
template <class Pixel>
void CheckIntegerFormulaAtRandom() {
  using Channel = decltype(Pixel::alpha);
  constexpr A_long kWidth = 4, kHeight = 3;
  TightWorld<Pixel> w(kWidth, kHeight);
  std::mt19937 random(2024);
  std::uniform_int_distribution<unsigned> channel(0, std::numeric_limits<Channel>::max());
  for (A_long y = 0; y < kHeight; ++y)
    for (A_long x = 0; x < kWidth; ++x)
      w.at(x, y) = Pixel{static_cast<Channel>(channel(random)), static_cast<Channel>(channel(random)),
                         static_cast<Channel>(channel(random)), static_cast<Channel>(channel(random))};
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight ? w.at(static_cast<A_long>(x), static_cast<A_long>(y))
                                                         : Pixel{};
  };
  std::uniform_int_distribution<PF_Fixed> column(-65536, kWidth * 65536), row(-65536, kHeight * 65536);
  for (int i = 0; i < 3000; ++i) {
    const PF_Fixed sx = column(random), sy = row(random);
    const std::int64_t x0 = sx >> 16, y0 = sy >> 16;
    const std::uint64_t fx = static_cast<std::uint32_t>(sx) & 0xFFFF, fy = static_cast<std::uint32_t>(sy) & 0xFFFF;
    const Pixel p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
    const Pixel expected = FormulaPixel(p00, p10, p01, p11, fx, fy);
    for (const SimdLevel level : AvailableSimdLevels()) {
      Pixel out{};
      SampleBilinearAt(level, w.world(), sx, sy, &out);
      EXPECT_EQ(out, expected) << "x " << sx << " y " << sy << " (" << SimdLevelName(level) << ")";
    }
  }
}

TEST(SampleBilinear8, IntegerFormulaAtRandom) { CheckIntegerFormulaAtRandom<PF_Pixel8>(); }

// The 8-bit interior blends regroup the formula (16-bit multiply-adds with signed differences of
// neighbours and of row sums; 32-bit products of signed neighbour differences): many random
// neighbourhoods, each at fractions on both sides of half (where the signed weights change sign)
// and at random.
TEST(SampleBilinear8, IntegerFormulaOverManyNeighbourhoods) {
  TightWorld<PF_Pixel8> w(2, 2);
  std::mt19937 random(77);
  std::uniform_int_distribution<unsigned> channel(0, 255);
  std::uniform_int_distribution<std::uint32_t> fraction(0, 0xFFFF);
  const auto any = [&] { return static_cast<A_u_char>(channel(random)); };
  const std::uint32_t fixed_fractions[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
  for (int n = 0; n < 20000; ++n) {
    for (A_long y = 0; y < 2; ++y)
      for (A_long x = 0; x < 2; ++x) w.at(x, y) = PF_Pixel8{any(), any(), any(), any()};
    const PF_Pixel8 p00 = w.at(0, 0), p10 = w.at(1, 0), p01 = w.at(0, 1), p11 = w.at(1, 1);
    for (int i = 0; i < 10; ++i) {
      const std::uint32_t fx = i < 5 ? fixed_fractions[i] : fraction(random);
      const std::uint32_t fy = i < 5 ? fixed_fractions[4 - i] : fraction(random);
      const PF_Pixel8 expected = FormulaPixel(p00, p10, p01, p11, fx, fy);
      for (const SimdLevel level : AvailableSimdLevels()) {
        PF_Pixel8 out{};
        SampleBilinearAt(level, w.world(), static_cast<PF_Fixed>(fx), static_cast<PF_Fixed>(fy), &out);
        ASSERT_EQ(out, expected) << "neighbourhood " << n << " fx " << fx << " fy " << fy << " ("
                                 << SimdLevelName(level) << ")";
      }
    }
  }
}
TEST(SampleBilinear16, IntegerFormulaAtRandom) { CheckIntegerFormulaAtRandom<PF_Pixel16>(); }

// Nearest on a 3x3 world whose pixel (x, y) has alpha 1 + x + 3y; 0 means "read as zeros".
TEST(SampleNearest, RoundsHalfUpAndReadsZerosOutside) {
  TightWorld<PF_Pixel8> w(3, 3);
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 3; ++x) w.at(x, y) = {static_cast<A_u_char>(1 + x + 3 * y), 9, 9, 9};
  struct Case {
    PF_Fixed position;
    int index;  // column or row, -1 outside
  };
  const Case cases[] = {
      {0, 0},       {0x7FFF, 0},   {0x8000, 1},    {0x17FFF, 1}, {0x18000, 2}, {0x27FFF, 2},        {0x28000, -1},
      {-0x8000, 0}, {-0x8001, -1}, {-0x10000, -1}, {kMax, -1},   {kMin, -1},   {kMax - 0x7FFF, -1}, {kMin + 0x8000, -1},
  };
  for (const Case& cx : cases)
    for (const Case& cy : cases) {
      PF_Pixel8 out{7, 7, 7, 7};
      SampleNearest(w.world(), cx.position, cy.position, &out);
      const PF_Pixel8 expected = cx.index < 0 || cy.index < 0
                                     ? PF_Pixel8{0, 0, 0, 0}
                                     : PF_Pixel8{static_cast<A_u_char>(1 + cx.index + 3 * cy.index), 9, 9, 9};
      EXPECT_EQ(out, expected) << "x " << cx.position << " y " << cy.position;
    }
}

// Positions at the ends of the 32-bit range are far outside a small world: zeros at every depth,
// with no read outside the buffer (the worlds have no padding for a sanitizer to miss).
template <class Pixel>
class SamplerDepth : public ::testing::Test {};
using PixelTypes = ::testing::Types<PF_Pixel8, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(SamplerDepth, PixelTypes);

template <class Pixel>
Pixel Filled(double value) {
  using Channel = decltype(Pixel::alpha);
  const Channel c = static_cast<Channel>(value);
  return Pixel{c, c, c, c};
}

TYPED_TEST(SamplerDepth, ExtremePositionsReadZeros) {
  using Pixel = TypeParam;
  TightWorld<Pixel> w(4, 3);
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 4; ++x) w.at(x, y) = Filled<Pixel>(200);
  const PF_Fixed far[] = {kMin,          kMax,     kMax - 0x7FFF, kMax - 0x8000, kMin + 0x8000,
                          kMin + 0xFFFF, -0x10000, -0x10001,      0x40000,       0x48000};
  for (PF_Fixed a : far)
    for (PF_Fixed b : {PF_Fixed{0}, PF_Fixed{0x8000}, a}) {
      for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        Pixel bilinear = Filled<Pixel>(7), nearest = Filled<Pixel>(7);
        SampleBilinear(w.world(), x, y, &bilinear);
        SampleNearest(w.world(), x, y, &nearest);
        EXPECT_EQ(bilinear, Pixel{}) << "bilinear x " << x << " y " << y;
        EXPECT_EQ(nearest, Pixel{}) << "nearest x " << x << " y " << y;
      }
    }
}

// A world wider than 32768 pixels is reachable at INT32_MAX: the rounding offset must not wrap.
TYPED_TEST(SamplerDepth, LargestPositionInsideAWideWorld) {
  using Pixel = TypeParam;
  TightWorld<Pixel> w(32769, 1);
  w.at(32768, 0) = Filled<Pixel>(100);
  Pixel nearest{}, bilinear{};
  SampleNearest(w.world(), kMax, 0, &nearest);  // (0x7FFFFFFF + 0x8000) >> 16 = 32768
  EXPECT_EQ(nearest, Filled<Pixel>(100));
  SampleBilinear(w.world(), kMax, 0, &bilinear);  // 100 * 65535 / 65536, nearly all of column 32768
  if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
    const float wx1 = 65535.0f * 0x1p-16f;
    const float top = 100.0f * wx1;  // c00 is 0, and the lower row has weight 0
    EXPECT_EQ(bilinear, (PF_PixelFloat{top, top, top, top}));
  } else {
    EXPECT_EQ(bilinear, Filled<Pixel>(100));  // 99.998 rounds to 100
  }
}

TYPED_TEST(SamplerDepth, OnePixelWorld) {
  using Pixel = TypeParam;
  TightWorld<Pixel> w(1, 1);
  w.at(0, 0) = Filled<Pixel>(200);
  Pixel out{};
  SampleBilinear(w.world(), 0, 0, &out);
  EXPECT_EQ(out, Filled<Pixel>(200));
  SampleBilinear(w.world(), 0x8000, 0, &out);
  EXPECT_EQ(out, Filled<Pixel>(100));
  SampleBilinear(w.world(), -0x8000, -0x8000, &out);
  EXPECT_EQ(out, Filled<Pixel>(50));
  SampleBilinear(w.world(), 0x10000, 0, &out);
  EXPECT_EQ(out, Pixel{});
  SampleNearest(w.world(), 0x7FFF, -0x8000, &out);
  EXPECT_EQ(out, Filled<Pixel>(200));
  SampleNearest(w.world(), 0x8000, 0, &out);
  EXPECT_EQ(out, Pixel{});
}

TYPED_TEST(SamplerDepth, WorldWithoutPixelsReadsZeros) {
  using Pixel = TypeParam;
  TightWorld<Pixel> sized(2, 2);
  PF_EffectWorld no_data = sized.world();
  no_data.data = nullptr;
  PF_EffectWorld no_width = sized.world();
  no_width.width = 0;
  PF_EffectWorld no_height = sized.world();
  no_height.height = 0;
  for (const PF_EffectWorld* world : {&no_data, &no_width, &no_height}) {
    Pixel out = Filled<Pixel>(7);
    SampleBilinear(*world, 0, 0, &out);
    EXPECT_EQ(out, Pixel{});
    out = Filled<Pixel>(7);
    SampleNearest(*world, 0, 0, &out);
    EXPECT_EQ(out, Pixel{});
  }
}

// The suite tables and the quality switch, at each depth.
template <class Pixel>
struct SuiteOf;
template <>
struct SuiteOf<PF_Pixel8> {
  static auto Nearest() { return Sampling8Suite().nn_sample; }
  static auto Subpixel() { return Sampling8Suite().subpixel_sample; }
  static auto Area() { return Sampling8Suite().area_sample; }
  static constexpr auto kCallback = &SubpixelSample8;
  // nearest, sub-pixel, area: what a command with these settings is handed.
  static auto ForCommand(const HostSettings& settings) {
    const auto& t = Sampling8SuiteFor(settings);
    return std::array{t.nn_sample, t.subpixel_sample, t.area_sample};
  }
};
template <>
struct SuiteOf<PF_Pixel16> {
  static auto Nearest() { return Sampling16Suite().nn_sample16; }
  static auto Subpixel() { return Sampling16Suite().subpixel_sample16; }
  static auto Area() { return Sampling16Suite().area_sample16; }
  static constexpr auto kCallback = &SubpixelSample16;
  // nearest, sub-pixel, area: what a command with these settings is handed.
  static auto ForCommand(const HostSettings& settings) {
    const auto& t = Sampling16SuiteFor(settings);
    return std::array{t.nn_sample16, t.subpixel_sample16, t.area_sample16};
  }
};
template <>
struct SuiteOf<PF_PixelFloat> {
  static auto Nearest() { return SamplingFloatSuite().nn_sample_float; }
  static auto Subpixel() { return SamplingFloatSuite().subpixel_sample_float; }
  static auto Area() { return SamplingFloatSuite().area_sample_float; }
  static constexpr auto kCallback = &SubpixelSampleFloat;
  // nearest, sub-pixel, area: what a command with these settings is handed.
  static auto ForCommand(const HostSettings& settings) {
    const auto& t = SamplingFloatSuiteFor(settings);
    return std::array{t.nn_sample_float, t.subpixel_sample_float, t.area_sample_float};
  }
};

TYPED_TEST(SamplerDepth, SuiteFollowsQuality) {
  using Pixel = TypeParam;
  using Suite = SuiteOf<Pixel>;
  CommandFixture fixture;
  TightWorld<Pixel> w(2, 1);
  w.at(0, 0) = Filled<Pixel>(200);
  PF_SampPB params{};
  params.src = &w.world();
  const Pixel half = Filled<Pixel>(100);  // bilinear half way between 200 and 0
  const Pixel right{};                    // nearest: half way rounds to the right pixel
  struct Case {
    PF_Quality quality;
    Pixel subpixel;
  };
  for (const Case& c : {Case{PF_Quality_HI, half}, Case{PF_Quality_LO, right}}) {
    fixture.settings.quality = c.quality;
    Pixel out = Filled<Pixel>(7);
    EXPECT_EQ(Suite::Subpixel()(&fixture.command, 0x8000, 0, &params, &out), PF_Err_NONE);
    EXPECT_EQ(out, c.subpixel) << "quality " << c.quality;
    EXPECT_EQ(Suite::kCallback(&fixture.command, 0x8000, 0, &params, &out), PF_Err_NONE);
    EXPECT_EQ(out, c.subpixel) << "quality " << c.quality;
    EXPECT_EQ(Suite::Nearest()(&fixture.command, 0x8000, 0, &params, &out), PF_Err_NONE);
    EXPECT_EQ(out, right);
    EXPECT_EQ(Suite::Area()(&fixture.command, 0x8000, 0, &params, &out), PF_Err_NONE);
    EXPECT_EQ(out, half);
  }
}

// A command is handed callbacks with its quality and instruction set fixed when no sampler failure
// is planned, and the general ones when one is: either way the same samples, refusals and planned
// failures.
TYPED_TEST(SamplerDepth, CommandSuiteMatchesTheGeneralOne) {
  using Pixel = TypeParam;
  CommandFixture fixture;
  TightWorld<Pixel> w(2, 1);
  w.at(0, 0) = Filled<Pixel>(200);
  PF_SampPB params{};
  params.src = &w.world();
  const Pixel half = Filled<Pixel>(100), right{};
  for (const SimdLevel level : AvailableSimdLevels()) {
    for (const PF_Quality quality : {PF_Quality_HI, PF_Quality_LO}) {
      for (const bool planned : {false, true}) {
        fixture.settings.quality = quality;
        fixture.settings.simd_level = level;
        fixture.settings.faults.Clear();
        if (planned) fixture.settings.faults.Set(HostCallback::kSampler, FaultPlan{2, false, PF_Err_OUT_OF_MEMORY});
        const auto [nearest, subpixel, area] = SuiteOf<Pixel>::ForCommand(fixture.settings);
        const std::string where = std::string(quality == PF_Quality_HI ? "high" : "low") +
                                  (planned ? ", planned" : "") + ", " + SimdLevelName(level);
        Pixel out = Filled<Pixel>(7);
        EXPECT_EQ(subpixel(&fixture.command, 0x8000, 0, &params, &out), PF_Err_NONE) << where;
        EXPECT_EQ(out, quality == PF_Quality_HI ? half : right) << where;
        out = Filled<Pixel>(7);
        EXPECT_EQ(nearest(&fixture.command, 0x8000, 0, &params, &out), planned ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE)
            << where << ": the second sampler call is the planned failure";
        EXPECT_EQ(out, planned ? Pixel{} : right) << where;
        EXPECT_EQ(area(&fixture.command, 0x8000, 0, &params, &out), PF_Err_NONE) << where;
        EXPECT_EQ(out, half) << where;
        EXPECT_EQ(subpixel(&fixture.command, 0, 0, nullptr, &out), PF_Err_BAD_CALLBACK_PARAM) << where;
        EXPECT_EQ(area(&fixture.command, 0, 0, &params, nullptr), PF_Err_BAD_CALLBACK_PARAM) << where;
        EXPECT_EQ(subpixel(nullptr, 0, 0, &params, &out), PF_Err_BAD_CALLBACK_PARAM) << where;
      }
    }
  }
}

TYPED_TEST(SamplerDepth, SuiteArguments) {
  using Pixel = TypeParam;
  using Suite = SuiteOf<Pixel>;
  CommandFixture fixture;
  PF_SampPB no_source{};
  Pixel out = Filled<Pixel>(7);
  EXPECT_EQ(Suite::Subpixel()(&fixture.command, 0, 0, &no_source, &out), PF_Err_NONE);
  EXPECT_EQ(out, Pixel{}) << "a null source reads zeros";
  EXPECT_EQ(Suite::Subpixel()(&fixture.command, 0, 0, nullptr, &out), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(Suite::Subpixel()(&fixture.command, 0, 0, &no_source, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(Suite::Subpixel()(nullptr, 0, 0, &no_source, &out), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
}  // namespace lumivane::test
