/*
 * Pins down the conversions between file samples (8 or 16 bits, full scale 255 or 65535), host
 * 16-bit samples (full scale 32768) and floats. Tables fix the ends and the rounding boundaries,
 * and loops then compare every 16-bit input with a quotient computed in integers. The last test
 * covers multiplying colour by alpha and dividing it out again.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "cli/ChannelConversion.h"

namespace lumivane::test {
using namespace cli;
namespace {

// Nearest integer to num / den, halves up, from exact integer arithmetic in 64 bits.
std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) { return (2 * num + den) / (2 * den); }

// File value 1 is 0.500008 host steps and rounds up to 1, while 2 is 1.00002 and also gives 1. In
// the other direction host 16384 is exactly 32767.5 and goes up to 32768.
TEST(SixteenBitConversion, EndsAndNeighboursAreExact) {
  struct Case {
    std::uint16_t file;
    std::uint16_t host;
  } const cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 2}, {32767, 16384}, {32768, 16384}, {65534, 32767}, {65535, 32768},
  };
  for (const Case& c : cases) EXPECT_EQ(HostFromFile16(c.file), c.host) << "file " << c.file;

  struct Back {
    std::uint16_t host;
    std::uint16_t file;
  } const backs[] = {
      {0, 0}, {1, 2}, {16384, 32768}, {32767, 65533}, {32768, 65535},
  };
  for (const Back& b : backs) EXPECT_EQ(FileFromHost16(b.host), b.file) << "host " << b.host;
}

TEST(SixteenBitConversion, EveryValueRoundsToNearest) {
  for (std::uint32_t f = 0; f <= 65535; ++f) {
    // The largest product, 65535 * 32768 = 2147450880, still fits the 32-bit operands.
    ASSERT_EQ(HostFromFile16(static_cast<std::uint16_t>(f)), RoundedQuotient(f * 32768, 65535)) << "file " << f;
  }
  for (std::uint32_t h = 0; h <= 32768; ++h) {
    ASSERT_EQ(FileFromHost16(static_cast<std::uint16_t>(h)), RoundedQuotient(h * 65535, 32768)) << "host " << h;
  }
}

// File steps are about half a host step, so rounding to a file value moves a sample by about a
// quarter of a host step at most, and the way back finds the same value.
TEST(SixteenBitConversion, HostValuesSurviveAFileRoundTrip) {
  for (std::uint32_t h = 0; h <= 32768; ++h) {
    const auto h16 = static_cast<std::uint16_t>(h);
    ASSERT_EQ(HostFromFile16(FileFromHost16(h16)), h16) << "host " << h;
  }
}

TEST(SixteenBitConversion, ValuesAboveFullScaleAreWrittenAsFullScale) {
  EXPECT_EQ(FileFromHost16(32769), 65535);
  EXPECT_EQ(FileFromHost16(65535), 65535);
  EXPECT_EQ(EightFromHost16(65535), 255);
}

TEST(DepthConversion, BetweenEightAndSixteenBits) {
  struct Case {
    std::uint8_t eight;
    std::uint16_t file16;
  } const cases[] = {{0, 0}, {1, 257}, {128, 32896}, {255, 65535}};
  for (const Case& c : cases) EXPECT_EQ(File16From8(c.eight), c.file16);
  // Host 16-bit to 8-bit rounds to nearest: 128.5/255 of full scale and its neighbours.
  struct Down {
    std::uint16_t host;
    // Host 64 is 0.498 of an 8-bit step and 65 is 0.506; 32703 gives 254.494 and 32704 gives
    // 254.502.
    std::uint8_t eight;
  } const downs[] = {{0, 0}, {64, 0}, {65, 1}, {16384, 128}, {32704, 255}, {32703, 254}, {32768, 255}};
  for (const Down& d : downs) EXPECT_EQ(EightFromHost16(d.host), d.eight) << "host " << d.host;
}

TEST(FloatToInteger, ClampsRoundsAndSendsNanToZero) {
  struct Case {
    float value;
    std::uint32_t max;
    std::uint32_t expected;
  } const cases[] = {
      {0.0f, 255, 0},
      {-0.5f, 255, 0},
      {__builtin_nanf(""), 255, 0},
      {1.0f, 255, 255},
      {7.5f, 255, 255},
      {__builtin_inff(), 65535, 65535},
      {0.5f, 255, 128},    // 127.5 rounds up
      {0.499f, 255, 127},  // 127.245
      {100.0f / 255.0f, 255, 100},
      {0.5f, 32768, 16384},
      {0.99999f, 65535, 65534},  // 65534.34 before the half is added
  };
  for (const Case& c : cases) EXPECT_EQ(IntegerFromFloat(c.value, c.max), c.expected) << c.value << " of " << c.max;
}

TEST(AlphaAssociation, PremultiplyAndBack) {
  // Exact comparison works here because halving or doubling a float of this size changes only its
  // exponent.
  EXPECT_EQ(Premultiplied(0.8f, 0.5f), 0.4f);
  EXPECT_EQ(UnpremultipliedOrKept(0.4f, 0.5f), 0.8f);
  EXPECT_EQ(UnpremultipliedOrKept(0.25f, 0.0f), 0.25f);  // nothing to divide by: left as stored
  EXPECT_EQ(UnpremultipliedOrKept(3.0f, 2.0f), 1.5f);    // alpha above 1 from unlimited float renders
}

}  // namespace
}  // namespace lumivane::test
