// The binary plug-in property list (PiPL) the host reads from the module's resource, as the
// Windows host lays it out. All integers are little-endian:
//
//   int16  reserved   always 1
//   int32  version    format version, always 0
//   int32  count      number of properties
//   then `count` properties, each:
//     uint32 vendor   four-character code, "8BIM" for every property
//     uint32 key      four-character code naming the property ("kind", "name", ...)
//     int32  id       always 0
//     int32  length   bytes of data that follow, padding included
//     data            padded with zero bytes to a multiple of 4
//
// A four-character code 'abcd' is the 32-bit number (a << 24 | b << 16 | c << 8 | d) stored as
// such, so its bytes in the file read "dcba". Texts are Pascal strings (a length byte, then the
// characters) except the code entry point, which is zero-terminated. Version pairs are one
// 32-bit number, major << 16 | minor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::pipl {

constexpr std::uint32_t FourCC(std::string_view code) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}
std::string FourCCText(std::uint32_t code);

inline constexpr std::int16_t kReserved = 1;
inline constexpr std::int32_t kFormatVersion = 0;
inline constexpr std::uint32_t kVendor = FourCC("8BIM");

enum class ValueKind { kFourCC, kPascalString, kCString, kInt32, kVersion };

// One property as the effect declares it.
struct Property {
  std::uint32_t key = 0;
  ValueKind kind = ValueKind::kInt32;
  std::string_view text{};   // kPascalString, kCString
  std::uint32_t number = 0;  // kFourCC, kInt32
  std::int16_t major = 0;    // kVersion
  std::int16_t minor = 0;
};

// One property as read back from the binary list.
struct Entry {
  std::uint32_t vendor = 0;
  std::uint32_t key = 0;
  std::int32_t id = 0;
  std::vector<std::uint8_t> data;  // padding included
};

// Throws std::invalid_argument for a Pascal string longer than 255 characters.
std::vector<std::uint8_t> Serialize(std::span<const Property> properties);

// Throws std::runtime_error naming the problem for a list that is cut short, has a wrong header
// or a property length that is not a multiple of 4, or carries bytes after the last property.
std::vector<Entry> Parse(std::span<const std::uint8_t> bytes);

// Decoders of an entry's data; each throws std::runtime_error when the data cannot hold the value.
std::uint32_t DataUInt32(const Entry& entry);
std::string DataPascalString(const Entry& entry);
std::string DataCString(const Entry& entry);

}  // namespace lumivane::pipl
