// The largest images the command accepts, checked against a file's declared size before any
// pixel memory is allocated.
#pragma once

#include <cstdint>

namespace lumivane::cli {

inline constexpr std::int64_t kMaxImageSide = 32768;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// Throws CliError naming `what` (a file name) and the limits when the size is not acceptable.
void CheckImageSize(std::int64_t width, std::int64_t height, const char* what);

}  // namespace lumivane::cli
