/*
 * Carries the parts of an input image's header that still hold for its output from one OpenImageIO
 * spec to another. CarriedHeaderOf filters by value on the input side, where an ICC profile must
 * pass IsSoundRgbIccProfile to get in. ApplyCarriedHeader then filters by what the output's writer
 * can hold, and changes only the spec it is given.
 */
#include "cli/CarriedHeader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lumivane::cli {
namespace {

// The metadata an output keeps, by OpenImageIO's names. Values that describe the pixels (their
// frame's time, rate, colour space, shape and print size) stay true after the effect: it changes
// what the pixels show, not what they mean.
constexpr std::array<std::string_view, 11> kCarriedNames = {
    "smpte:TimeCode",   "smpte:KeyCode", "FramesPerSecond", "oiio:ColorSpace", "oiio:Gamma", "chromaticities",
    "PixelAspectRatio", "XResolution",   "YResolution",     "ResolutionUnit",  "ICCProfile",
};

// Formats whose writers store an ICC profile (OpenEXR's writer has nowhere to put one).
bool HoldsIccProfile(std::string_view format_name) {
  return format_name == "png" || format_name == "tiff" || format_name == "jpeg";
}

// Each byte is widened before its shift, as a plain int would overflow on a top byte of 0x80 or
// more. Bytes 00 00 02 0C give 524.
std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

bool Tagged(const unsigned char* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace

bool IsSoundRgbIccProfile(const unsigned char* bytes, std::size_t size) {
  constexpr std::size_t kHeader = 128;
  // The size test must come first: it guarantees the 132 bytes that hold every fixed field read
  // below, up to the tag count at 128.
  if (bytes == nullptr || size < kHeader + 4 || BigEndian32(bytes) != size) return false;
  if (!Tagged(bytes + 36, "acsp") || !Tagged(bytes + 16, "RGB ")) return false;
  if (!Tagged(bytes + 20, "XYZ ") && !Tagged(bytes + 20, "Lab ")) return false;
  const unsigned char* device = bytes + 12;
  if (!Tagged(device, "scnr") && !Tagged(device, "mntr") && !Tagged(device, "prtr") && !Tagged(device, "spac")) {
    return false;
  }
  // 64 bits keep a huge count from wrapping in the product. Ten tags need 128 + 4 + 120 = 252
  // bytes.
  const std::uint64_t tags = BigEndian32(bytes + kHeader);
  if (kHeader + 4 + tags * 12 > size) return false;
  for (std::uint64_t t = 0; t < tags; ++t) {
    const unsigned char* entry = bytes + kHeader + 4 + t * 12;
    const std::uint64_t offset = BigEndian32(entry + 4);
    const std::uint64_t length = BigEndian32(entry + 8);
    // Also summed in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
    if (offset + length > size) return false;
  }
  return true;
}

ImageWindows WindowsOf(const OIIO::ImageSpec& spec) {
  return ImageWindows{spec.x,      spec.y,      spec.width,      spec.height,
                      spec.full_x, spec.full_y, spec.full_width, spec.full_height};
}

CarriedHeader CarriedHeaderOf(const OIIO::ImageSpec& spec, bool keep_windows) {
  CarriedHeader header;
  if (keep_windows) header.windows = WindowsOf(spec);
  for (std::string_view name : kCarriedNames) {
    const OIIO::ParamValue* value = spec.find_attribute(name);
    if (value == nullptr) continue;
    // The type is tested before the cast, since the element count is a byte count only for UINT8
    // data. A rejected profile is dropped without an error.
    if (name == "ICCProfile" && (value->type().basetype != OIIO::TypeDesc::UINT8 ||
                                 !IsSoundRgbIccProfile(static_cast<const unsigned char*>(value->data()),
                                                       static_cast<std::size_t>(value->type().numelements())))) {
      continue;
    }
    header.metadata.push_back(*value);
  }
  return header;
}

void ApplyCarriedHeader(const CarriedHeader& header, const OIIO::ImageOutput& writer, OIIO::ImageSpec& spec) {
  const std::string_view format_name = writer.format_name();
  for (const OIIO::ParamValue& value : header.metadata) {
    if (value.name() == "ICCProfile" && !HoldsIccProfile(format_name)) continue;
    spec.extra_attribs.add_or_replace(value);
  }
  if (!header.windows) return;
  const ImageWindows& w = *header.windows;
  // The metadata is already in place here, so this skips only the windows.
  if (w.width != spec.width || w.height != spec.height) return;  // a reduced-resolution render
  const bool negative = w.x < 0 || w.y < 0 || w.full_x < 0 || w.full_y < 0;
  if (!writer.supports("origin") || !writer.supports("displaywindow")) return;
  // The windows go in whole or not at all.
  if (negative && !writer.supports("negativeorigin")) return;
  spec.x = w.x;
  spec.y = w.y;
  spec.full_x = w.full_x;
  spec.full_y = w.full_y;
  spec.full_width = w.full_width;
  spec.full_height = w.full_height;
}

}  // namespace lumivane::cli
