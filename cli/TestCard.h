// The layer rendered when no input file is given: 1920 x 1080, transparent, with bright coloured
// shapes around the middle and around the controls' default centre, and a line of block letters,
// so that the rays are plain to see.
#pragma once

#include "standalone/image/Image.h"

namespace lumivane::cli {

inline constexpr int kTestCardWidth = 1920;
inline constexpr int kTestCardHeight = 1080;

standalone::Image MakeTestCard(standalone::PixelDepth depth);

}  // namespace lumivane::cli
