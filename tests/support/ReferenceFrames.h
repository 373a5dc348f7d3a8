// The cross-platform frame set's frames as hashes of their frame files (FrameHash), kept in the
// tree: the Linux tests and the Windows tests under Wine both check every case against them, so a
// change that moved both builds the same way is caught too. The frames behind them agree, Linux
// against Windows, bit for bit. A deliberate change of the frames prints new rows with
//   lumivane_frame_set hashes
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumivane::test {

struct ReferenceFrame {
  std::string_view name;  // the frame case's name
  std::uint64_t hash;
};

inline constexpr ReferenceFrame kReferenceFrames[] = {
    {"round-still-8-smart", 0x4ab41d4809331bb6u},        {"round-still-8-legacy", 0x4ab41d4809331bb6u},
    {"round-still-16-smart", 0xa030086419fbd0e8u},       {"round-still-16-legacy", 0xa030086419fbd0e8u},
    {"round-still-float-smart", 0x3ca9115f84629032u},    {"round-still-float-legacy", 0x3ca9115f84629032u},
    {"round-blurred-8-smart", 0x47d03bef39ba89adu},      {"round-blurred-8-legacy", 0x47d03bef39ba89adu},
    {"round-blurred-16-smart", 0xf8c9f678b839a1e7u},     {"round-blurred-16-legacy", 0xf8c9f678b839a1e7u},
    {"round-blurred-float-smart", 0x7a1c130b5a2c3e52u},  {"round-blurred-float-legacy", 0x7a1c130b5a2c3e52u},
    {"square-still-8-smart", 0xd891b806dfe15948u},       {"square-still-8-legacy", 0xd891b806dfe15948u},
    {"square-still-16-smart", 0xcede07d2b574345bu},      {"square-still-16-legacy", 0xcede07d2b574345bu},
    {"square-still-float-smart", 0xc47b8258bc5eb0e4u},   {"square-still-float-legacy", 0xc47b8258bc5eb0e4u},
    {"square-blurred-8-smart", 0x2cbd27cfc9eec3ddu},     {"square-blurred-8-legacy", 0x2cbd27cfc9eec3ddu},
    {"square-blurred-16-smart", 0xbb9e39f90e56a305u},    {"square-blurred-16-legacy", 0xbb9e39f90e56a305u},
    {"square-blurred-float-smart", 0x3b532f975afa4b52u}, {"square-blurred-float-legacy", 0x3b532f975afa4b52u},
};

inline std::optional<std::uint64_t> ReferenceHashOf(std::string_view name) {
  for (const ReferenceFrame& frame : kReferenceFrames) {
    if (frame.name == name) return frame.hash;
  }
  return std::nullopt;
}

}  // namespace lumivane::test
