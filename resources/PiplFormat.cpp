/*
 * Converts property declarations to the binary list and back. Serialize gets each property's
 * padded bytes from PropertyData and puts a header in front of them; Parse walks the same layout
 * through Reader and returns entries that still carry the padding. The Data functions each decode
 * one entry, and the caller must pick the one that fits the key, because the list stores no value
 * kind.
 */
#include "resources/PiplFormat.h"

#include <stdexcept>

namespace lumivane::pipl {
namespace {

void PutUInt32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutUInt16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Padding counts from the start of the data, not of the file: the Pascal string "abcd" takes 1 + 4
// bytes and grows to 8, while "abc" fills 4 and gets none.
std::vector<std::uint8_t> PropertyData(const Property& property) {
  std::vector<std::uint8_t> data;
  switch (property.kind) {
    case ValueKind::kFourCC:
    case ValueKind::kInt32:
      PutUInt32(data, property.number);
      break;
    case ValueKind::kVersion:
      // Going through uint16 keeps a negative minor out of the major half: 1 and -1 give
      // 0x0001FFFF, where plain sign extension would give 0xFFFFFFFF.
      PutUInt32(data, (static_cast<std::uint32_t>(static_cast<std::uint16_t>(property.major)) << 16) |
                          static_cast<std::uint16_t>(property.minor));
      break;
    case ValueKind::kPascalString:
      if (property.text.size() > 255) {
        throw std::invalid_argument("PiPL property " + FourCCText(property.key) + ": text longer than 255");
      }
      data.push_back(static_cast<std::uint8_t>(property.text.size()));
      data.insert(data.end(), property.text.begin(), property.text.end());
      break;
    case ValueKind::kCString:
      data.insert(data.end(), property.text.begin(), property.text.end());
      data.push_back(0);
      break;
  }
  while (data.size() % 4 != 0) data.push_back(0);
  return data;
}

// A cursor over bytes it does not own, so the span's storage must outlive it. Each read checks the
// length first and moves pos_ last, so a read that throws leaves the position as it was.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t UInt32(const char* what) {
    Need(4, what);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::uint16_t UInt16(const char* what) {
    Need(2, what);
    const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::vector<std::uint8_t> Bytes(std::size_t n, const char* what) {
    Need(n, what);
    std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
  }
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  // pos_ never passes the end, so the subtraction in remaining() cannot wrap, whereas a sum pos_ +
  // n could.
  void Need(std::size_t n, const char* what) const {
    if (remaining() < n) throw std::runtime_error(std::string("PiPL cut short in ") + what);
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string FourCCText(std::uint32_t code) {
  std::string text(4, ' ');
  // Highest byte first, the inverse of FourCC; unprintable bytes go into the text unchanged.
  for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>(code >> (24 - 8 * i));
  return text;
}

std::vector<std::uint8_t> Serialize(std::span<const Property> properties) {
  std::vector<std::uint8_t> out;
  PutUInt16(out, static_cast<std::uint16_t>(kReserved));
  PutUInt32(out, static_cast<std::uint32_t>(kFormatVersion));
  PutUInt32(out, static_cast<std::uint32_t>(properties.size()));
  for (const Property& property : properties) {
    const std::vector<std::uint8_t> data = PropertyData(property);
    PutUInt32(out, kVendor);
    PutUInt32(out, property.key);
    PutUInt32(out, 0);
    // The padded size, which is what lets Parse step from one property to the next.
    PutUInt32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

std::vector<Entry> Parse(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  if (static_cast<std::int16_t>(reader.UInt16("the header")) != kReserved) {
    throw std::runtime_error("PiPL header: reserved word is not 1");
  }
  if (static_cast<std::int32_t>(reader.UInt32("the header")) != kFormatVersion) {
    throw std::runtime_error("PiPL header: unknown format version");
  }
  const std::uint32_t count = reader.UInt32("the header");
  std::vector<Entry> entries;
  // No space is reserved from count, which comes from the input; a count larger than the list ends
  // in Reader's exception.
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry entry;
    entry.vendor = reader.UInt32("a property header");
    entry.key = reader.UInt32("a property header");
    entry.id = static_cast<std::int32_t>(reader.UInt32("a property header"));
    const std::uint32_t length = reader.UInt32("a property header");
    if (length % 4 != 0) {
      throw std::runtime_error("PiPL property " + FourCCText(entry.key) + ": length not a multiple of 4");
    }
    entry.data = reader.Bytes(length, "property data");
    entries.push_back(std::move(entry));
  }
  if (reader.remaining() != 0) throw std::runtime_error("PiPL: bytes after the last property");
  return entries;
}

std::uint32_t DataUInt32(const Entry& entry) {
  if (entry.data.size() != 4) {
    throw std::runtime_error("PiPL property " + FourCCText(entry.key) + ": not a 32-bit value");
  }
  return Reader(entry.data).UInt32("property data");
}

std::string DataPascalString(const Entry& entry) {
  // The sum is formed as unsigned int, so a length byte of 255 asks for 256 bytes rather than
  // wrapping to 0.
  if (entry.data.empty() || entry.data[0] + 1u > entry.data.size()) {
    throw std::runtime_error("PiPL property " + FourCCText(entry.key) + ": not a Pascal string");
  }
  return std::string(entry.data.begin() + 1, entry.data.begin() + 1 + entry.data[0]);
}

// Ends at the first zero byte, so padding is dropped and an embedded zero would shorten the text.
std::string DataCString(const Entry& entry) {
  for (std::size_t i = 0; i < entry.data.size(); ++i) {
    if (entry.data[i] == 0) return std::string(entry.data.begin(), entry.data.begin() + static_cast<std::ptrdiff_t>(i));
  }
  throw std::runtime_error("PiPL property " + FourCCText(entry.key) + ": text not terminated");
}

}  // namespace lumivane::pipl
