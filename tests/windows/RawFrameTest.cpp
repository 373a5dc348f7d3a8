// The frame files that carry rendered frames between the Linux and Windows builds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/RawFrame.h"

namespace lumivane::test {
namespace {

std::filesystem::path ScratchDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lumivane-rawframe-" + name);
  // Leftovers from an earlier run are wiped first, so each name must belong to one test: two tests
  // sharing a name would delete each other's files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Every byte value, so text-mode translation of 0x0A, 0x0D or 0x1A would show.
RawFrame AllByteValues(std::uint32_t bits) {
  RawFrame f;
  f.bits = bits;
  f.width = 16;
  f.height = 4;
  // Four channels per pixel at bits / 8 bytes each, so 8 bits gives 16 * 4 * 4 = 256 bytes, the
  // smallest buffer that can hold every byte value.
  f.pixels.resize(std::size_t(f.width) * f.height * 4 * (bits / 8));
  // 7 is odd, so any 256 consecutive indices produce 256 different bytes once the cast wraps them,
  // starting at 0x0A, 0x11, 0x18.
  for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i * 7 + 0x0A);
  return f;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Stream buffer iterators copy raw bytes without skipping whitespace. A file that can't be
  // opened yields an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RawFrameDepth : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RawFrameDepth, FileRoundTripKeepsEveryByte) {
  const auto dir = ScratchDir("roundtrip" + std::to_string(GetParam()));
  const RawFrame frame = AllByteValues(GetParam());
  WriteRawFrame(dir / "f.lvfr", frame);
  // The exact size is pinned, so padding or a trailer would fail here even if the reader ignored
  // it.
  EXPECT_EQ(std::filesystem::file_size(dir / "f.lvfr"), kRawFrameHeaderSize + frame.pixels.size());
  const RawFrame back = ReadRawFrame(dir / "f.lvfr");
  EXPECT_EQ(back.width, frame.width);
  EXPECT_EQ(back.height, frame.height);
  EXPECT_EQ(back.bits, frame.bits);
  EXPECT_EQ(back.pixels, frame.pixels);
  EXPECT_FALSE(std::filesystem::exists(dir / "f.lvfr.partial"));
}

INSTANTIATE_TEST_SUITE_P(Depths, RawFrameDepth, ::testing::Values(8u, 16u, 32u),
                         [](const auto& info) { return std::to_string(info.param) + "Bit"; });

TEST(RawFrame, HeaderIsLittleEndianWidthHeightBits) {
  RawFrame f;
  // The two low bytes differ, so swapped byte order would show: 0x0102 must be stored as 02 01.
  f.width = 0x0102;
  f.height = 1;
  f.bits = 16;
  // 258 pixels in one row, each four channels of two bytes, keeps the buffer consistent with the
  // dimensions.
  f.pixels.resize(0x0102 * 8);
  const auto bytes = EncodeRawFrame(f);
  const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 16);
  const std::vector<std::uint8_t> expected = {'L', 'V', 'F', 'R', 0x02, 0x01, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
  EXPECT_EQ(header, expected);
}

struct BadFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* message_part;
};

// Built by hand instead of through EncodeRawFrame, so the sizes in the header can disagree with
// the zero-filled pixel bytes that follow.
std::vector<std::uint8_t> Header(std::uint32_t w, std::uint32_t h, std::uint32_t bits, std::size_t pixel_bytes) {
  std::vector<std::uint8_t> b = {'L', 'V', 'F', 'R'};
  for (std::uint32_t v : {w, h, bits})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  b.resize(b.size() + pixel_bytes);
  return b;
}

TEST(RawFrame, DecodeRejectsDamagedFilesNamingTheProblem) {
  std::vector<std::uint8_t> bad_magic = Header(1, 1, 8, 4);
  bad_magic[0] = 'X';
  // Each entry aims at one fault. The 12-bit case carries 1 * 1 * 4 * 12 / 8 = 6 bytes, so its
  // length is consistent and only the channel size is wrong. The huge case needs more bytes than
  // 64 bits can count, so a wrapped product must not pass as a size.
  const BadFile cases[] = {
      {"empty", {}, "too short"},
      {"header cut", {'L', 'V', 'F', 'R', 1, 0, 0}, "too short"},
      {"bad magic", bad_magic, "bad magic"},
      {"channel size 12", Header(1, 1, 12, 6), "unsupported channel size 12"},
      {"one byte short", Header(2, 2, 8, 15), "needs 16 pixel bytes, file has 15"},
      {"one byte extra", Header(2, 2, 16, 33), "needs 32 pixel bytes, file has 33"},
      {"huge size", Header(0xFFFFFFFFu, 0xFFFFFFFFu, 32, 0), "needs too many pixel bytes"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodeRawFrame(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(RawFrame, FailedWriteKeepsTheGoodFile) {
  const auto dir = ScratchDir("keep");
  const RawFrame good = AllByteValues(8);
  WriteRawFrame(dir / "f.lvfr", good);
  const auto before = FileBytes(dir / "f.lvfr");

  RawFrame inconsistent = good;
  // Leaves 255 bytes where 16 by 4 at 8 bits needs 256, so the write must throw with the earlier
  // file untouched.
  inconsistent.pixels.pop_back();
  EXPECT_THROW(WriteRawFrame(dir / "f.lvfr", inconsistent), std::runtime_error);
  EXPECT_EQ(FileBytes(dir / "f.lvfr"), before);
  EXPECT_THROW(WriteRawFrame(dir / "missing" / "f.lvfr", good), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(RawFrame, RewriteReplacesAnExistingFrame) {
  const auto dir = ScratchDir("replace");
  WriteRawFrame(dir / "f.lvfr", AllByteValues(8));
  const RawFrame second = AllByteValues(32);
  // The second frame has 1024 pixel bytes against 256, so stale or partly replaced content would
  // show in the comparison.
  WriteRawFrame(dir / "f.lvfr", second);
  EXPECT_EQ(ReadRawFrame(dir / "f.lvfr").pixels, second.pixels);
}

TEST(RawFrame, ReadNamesAMissingFile) {
  const auto dir = ScratchDir("missing");
  try {
    ReadRawFrame(dir / "absent.lvfr");
    ADD_FAILURE() << "read a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("absent.lvfr"), std::string::npos) << e.what();
  }
}

RawFrame FloatFrame(std::initializer_list<float> channels) {
  RawFrame f;
  f.bits = 32;
  // The channel count must be a multiple of four, since the division drops any remainder while the
  // pixel buffer keeps it.
  f.width = static_cast<std::uint32_t>(channels.size() / 4);
  f.height = 1;
  f.pixels.resize(channels.size() * 4);
  // Copying the object bytes preserves NaN and the sign of zero exactly, which the bitwise
  // comparison cases depend on.
  std::memcpy(f.pixels.data(), std::data(channels), f.pixels.size());
  return f;
}

TEST(RawFrame, DifferenceComparesBitsAndNamesThePlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    RawFrame expected, actual;
    const char* message_part;  // nullptr: equal
  };
  RawFrame wide = AllByteValues(16);
  RawFrame wide_changed = wide;
  // Pixel 18 at 8 bytes each starts at 144, and channel 2 at two bytes each adds 4, so one bit
  // flips in byte 148.
  wide_changed.pixels[(1 * 16 + 2) * 8 + 2 * 2] ^= 1;  // x 2, y 1, green
  const Case cases[] = {
      {"same", AllByteValues(8), AllByteValues(8), nullptr},
      {"NaN equals the same NaN", FloatFrame({nan, 0, 0, 0}), FloatFrame({nan, 0, 0, 0}), nullptr},
      {"negative zero is not zero", FloatFrame({1, 0.0f, 0, 0}), FloatFrame({1, -0.0f, 0, 0}), "x 0, y 0, red"},
      {"one 16-bit channel", wide, wide_changed, "1 channel values differ; first at x 2, y 1, green"},
      {"last float ulp", FloatFrame({0, 0, 0, 0, 0, 0, 0, 0.5f}), FloatFrame({0, 0, 0, 0, 0, 0, 0, 0.50000006f}),
       "x 1, y 0, blue: expected 0.5 (0x3f000000), got 0.50000006 (0x3f000001)"},
      {"size", AllByteValues(8), AllByteValues(16), "expected 16x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto diff = FirstDifference(c.expected, c.actual);
    if (c.message_part == nullptr) {
      EXPECT_FALSE(diff.has_value()) << *diff;
    } else {
      // Must be fatal, because the next line dereferences diff.
      ASSERT_TRUE(diff.has_value());
      EXPECT_NE(diff->find(c.message_part), std::string::npos) << *diff;
    }
  }
}

}  // namespace
}  // namespace lumivane::test
