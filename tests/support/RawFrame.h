// Rendered frames as plain binary files, readable on every platform without an image library.
// Layout: the four bytes "LVFR", then width, height and bits per channel (8, 16 or 32) as
// little-endian 32-bit integers, then the pixels row by row, four channels each (alpha, red,
// green, blue), without padding; 16-bit channels and floats little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "standalone/world/HostWorld.h"

namespace lumivane::test {

struct RawFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits = 8;  // per channel: 8, 16 or 32 (float)
  std::vector<std::uint8_t> pixels;
};

inline constexpr std::size_t kRawFrameHeaderSize = 16;

// The world's pixels, without the rows' padding.
RawFrame FrameOf(const standalone::HostWorld& world);

std::vector<std::uint8_t> EncodeRawFrame(const RawFrame& frame);
// Throws std::runtime_error naming what is wrong (magic, depth, sizes, length).
RawFrame DecodeRawFrame(const std::vector<std::uint8_t>& bytes);

// Writes a temporary file beside the target and renames it over the target, so a failed write
// never leaves a partial frame or destroys a good one. Throws std::runtime_error naming the file.
void WriteRawFrame(const std::filesystem::path& path, const RawFrame& frame);
RawFrame ReadRawFrame(const std::filesystem::path& path);

// The 64-bit FNV-1a hash of the frame's file bytes (header and pixels): a frame's fingerprint for
// the reference table (tests/support/ReferenceFrames.h).
std::uint64_t FrameHash(const RawFrame& frame);

// Nothing when the frames are equal bit for bit; otherwise where and how they first differ.
std::optional<std::string> FirstDifference(const RawFrame& expected, const RawFrame& actual);

}  // namespace lumivane::test
