/*
 * Turns a rendered world into a tightly packed frame, and frames into file bytes and back. Hashing
 * and writing both go through the encoder, so a fingerprint covers exactly the bytes a file would
 * hold; reading goes through the decoder, which applies the same checks on channel size and pixel
 * count. Malformed frames and failed file operations throw, while a mismatch between two frames
 * comes back as text for the test to print.
 */
#include "tests/support/RawFrame.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace lumivane::test {
namespace {

// Only the header is put into byte order by hand. Pixels are copied as they lie in memory, so they
// match the little-endian layout only on such a machine.
static_assert(std::endian::native == std::endian::little, "frames are stored in the machine's byte order");

constexpr char kMagic[4] = {'L', 'V', 'F', 'R'};

std::size_t ChannelBytes(std::uint32_t bits) { return bits / 8; }

bool ValidBits(std::uint32_t bits) { return bits == 8 || bits == 16 || bits == 32; }

// Lowest byte first: 258 becomes 02 01 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Has no bounds check; the caller must know that four bytes exist at `at`. The cast before the
// shift keeps a byte of 128 or more from being shifted into the sign bit of an int.
std::uint32_t GetU32(const std::vector<std::uint8_t>& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[at + i]) << (8 * i);
  return v;
}

// Bytes of the pixel data, or nothing when the size does not fit in memory.
std::optional<std::size_t> PixelBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // Width and height can each come near 2^32, so with up to 16 bytes per pixel the product can
  // pass 64 bits; the cast on the first factor makes the whole chain 128-bit. A 5x4 frame at 16
  // bits gives 5 * 4 * 4 * 2 = 160.
  const unsigned __int128 total = static_cast<unsigned __int128>(width) * height * 4 * ChannelBytes(bits);
  if (total > std::numeric_limits<std::size_t>::max() / 2) return std::nullopt;
  return static_cast<std::size_t>(total);
}

// The index counts channels through the whole frame, four per pixel, and must lie inside the pixel
// data.
std::string ChannelValue(const RawFrame& f, std::size_t channel_index) {
  std::ostringstream s;
  const std::uint8_t* p = f.pixels.data() + channel_index * ChannelBytes(f.bits);
  if (f.bits == 8) {
    s << unsigned(p[0]);
  } else if (f.bits == 16) {
    std::uint16_t v;
    // The buffer holds plain bytes, so the value is copied out rather than read through a cast
    // pointer.
    std::memcpy(&v, p, 2);
    s << v;
  } else {
    float v;
    std::uint32_t b;
    std::memcpy(&v, p, 4);
    std::memcpy(&b, p, 4);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(b));
    // Nine significant digits tell any two finite floats apart; the hex bits also separate NaNs,
    // which can print alike.
    s.precision(9);
    s << v << " (0x" << hex << ")";
  }
  return s.str();
}

}  // namespace

// The depth's numeric value is stored as the bits per channel, so the enumerators must equal 8, 16
// and 32 for the encoder to accept the frame.
RawFrame FrameOf(const standalone::HostWorld& world) {
  RawFrame frame;
  frame.width = static_cast<std::uint32_t>(world.width());
  frame.height = static_cast<std::uint32_t>(world.height());
  frame.bits = static_cast<std::uint32_t>(world.depth());
  const std::size_t row_bytes = std::size_t(frame.width) * standalone::BytesPerPixel(world.depth());
  frame.pixels.resize(row_bytes * frame.height);
  for (A_long y = 0; y < world.height(); ++y) {
    const void* row = nullptr;
    switch (world.depth()) {
      case standalone::PixelDepth::k8:
        row = world.Row<PF_Pixel8>(y);
        break;
      case standalone::PixelDepth::k16:
        row = world.Row<PF_Pixel16>(y);
        break;
      case standalone::PixelDepth::kFloat:
        row = world.Row<PF_PixelFloat>(y);
        break;
    }
    // Source rows may be spaced wider than their pixels, the frame's rows are not: at width 5 and
    // 8 bits, row 2 lands at byte 40.
    std::memcpy(frame.pixels.data() + row_bytes * std::size_t(y), row, row_bytes);
  }
  return frame;
}

// Each byte is mixed in by xor before the multiplication, which wraps modulo 2^64. Since the
// header is hashed too, a 2x1 and a 1x2 frame with the same pixels feed different bytes.
std::uint64_t FrameHash(const RawFrame& frame) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const std::uint8_t byte : EncodeRawFrame(frame)) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::vector<std::uint8_t> EncodeRawFrame(const RawFrame& frame) {
  if (!ValidBits(frame.bits))
    throw std::runtime_error("raw frame: unsupported channel size " + std::to_string(frame.bits));
  const auto expected = PixelBytes(frame.width, frame.height, frame.bits);
  // Refusing a mismatch here keeps the header truthful, so the decoder accepts whatever this
  // returns.
  if (!expected || *expected != frame.pixels.size())
    throw std::runtime_error("raw frame: pixel data does not match the frame's size");
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  PutU32(out, frame.width);
  PutU32(out, frame.height);
  PutU32(out, frame.bits);
  out.insert(out.end(), frame.pixels.begin(), frame.pixels.end());
  return out;
}

RawFrame DecodeRawFrame(const std::vector<std::uint8_t>& bytes) {
  // Must come first: the magic comparison and the three header reads below rely on these 16 bytes.
  if (bytes.size() < kRawFrameHeaderSize)
    throw std::runtime_error("raw frame: file too short for the header (" + std::to_string(bytes.size()) + " bytes)");
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    throw std::runtime_error("raw frame: not a frame file (bad magic)");
  RawFrame frame;
  frame.width = GetU32(bytes, 4);
  frame.height = GetU32(bytes, 8);
  frame.bits = GetU32(bytes, 12);
  if (!ValidBits(frame.bits))
    throw std::runtime_error("raw frame: unsupported channel size " + std::to_string(frame.bits));
  const auto expected = PixelBytes(frame.width, frame.height, frame.bits);
  const std::size_t actual = bytes.size() - kRawFrameHeaderSize;
  // The length must match exactly, so trailing bytes are refused as well as missing ones. A 1x1
  // frame at 8 bits needs 4 pixel bytes, 20 with the header.
  if (!expected || *expected != actual)
    throw std::runtime_error("raw frame: " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " at " +
                             std::to_string(frame.bits) + " bits needs " +
                             (expected ? std::to_string(*expected) : std::string("too many")) +
                             " pixel bytes, file has " + std::to_string(actual));
  frame.pixels.assign(bytes.begin() + kRawFrameHeaderSize, bytes.end());
  return frame;
}

void WriteRawFrame(const std::filesystem::path& path, const RawFrame& frame) {
  // Encoding comes before any file is opened, so an invalid frame throws without touching the
  // disk.
  const std::vector<std::uint8_t> bytes = EncodeRawFrame(frame);
  std::filesystem::path temp = path;
  temp += ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + temp.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late failure such as a full disk shows in the
    // check below, before the rename.
    out.close();
    if (!out) {
      // The non-throwing overload keeps a failed cleanup from replacing the error reported next.
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("cannot write " + temp.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
  }
}

RawFrame ReadRawFrame(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  try {
    return DecodeRawFrame(bytes);
  } catch (const std::runtime_error& e) {
    // The decoder knows nothing of files, so the path is added to its message here.
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

// Both frames must hold as many pixel bytes as their size and depth call for, as those from
// FrameOf and DecodeRawFrame do; only the headers are compared before the loop indexes both
// buffers.
std::optional<std::string> FirstDifference(const RawFrame& expected, const RawFrame& actual) {
  std::ostringstream s;
  if (expected.width != actual.width || expected.height != actual.height || expected.bits != actual.bits) {
    s << "frame is " << actual.width << "x" << actual.height << " at " << actual.bits << " bits, expected "
      << expected.width << "x" << expected.height << " at " << expected.bits << " bits";
    return s.str();
  }
  const std::size_t channel_bytes = ChannelBytes(expected.bits);
  const std::size_t channels = expected.pixels.size() / channel_bytes;
  std::size_t differing = 0;
  // One past the last channel, meaning that no difference has been found yet.
  std::size_t first = channels;
  for (std::size_t c = 0; c < channels; ++c) {
    // Comparing bytes makes 0.0 and -0.0 differ and NaNs with equal bits match, unlike a float
    // comparison.
    if (std::memcmp(expected.pixels.data() + c * channel_bytes, actual.pixels.data() + c * channel_bytes,
                    channel_bytes) != 0) {
      if (first == channels) first = c;
      ++differing;
    }
  }
  if (differing == 0) return std::nullopt;
  static constexpr const char* kChannelNames[4] = {"alpha", "red", "green", "blue"};
  // At width 5, channel 27 is in pixel 6, so x 1, y 1, and 27 % 4 = 3 names blue.
  const std::size_t pixel = first / 4;
  s << differing << " channel values differ; first at x " << pixel % expected.width << ", y " << pixel / expected.width
    << ", " << kChannelNames[first % 4] << ": expected " << ChannelValue(expected, first) << ", got "
    << ChannelValue(actual, first);
  return s.str();
}

}  // namespace lumivane::test
