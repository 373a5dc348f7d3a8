// What every benchmark shares: the frame sizes, the thread count and the source picture, so the
// effect, the peer and the floor all work on the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::bench {

using Depth = standalone::PixelDepth;

struct FrameSize {
  const char* name;  // as it appears in benchmark names
  int width;
  int height;
};

inline constexpr FrameSize k1080p{"1080p", 1920, 1080};
inline constexpr FrameSize k2160p{"2160p", 3840, 2160};

const char* DepthName(Depth depth);  // "8", "16", "32"

// All hardware threads: what "all cores" means for every benchmark here.
int AllThreads();

// The ray geometry of a layer of this size with "Radius" 100 and "Warp Softness" 50: the centre in
// the middle, radius a thirty-second of the diagonal, softness half of it.
struct RayGeometry {
  float center_x;
  float center_y;
  float radius;
  float softness;
  float intensity;
};
RayGeometry DefaultGeometry(const FrameSize& size);

// Fills an ARGB buffer (rows `rowbytes` apart) with the benchmark picture: soft-edged coloured
// blobs with partial alpha over a transparent background, the same picture at every depth.
void FillPicture(Depth depth, int width, int height, void* data, std::ptrdiff_t rowbytes);

}  // namespace lumivane::bench
