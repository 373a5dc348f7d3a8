// Rectangle arithmetic of the host's render side.
#pragma once

#include <algorithm>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// The overlap of two rectangles; (0, 0, 0, 0) when they do not overlap.
inline PF_LRect IntersectRects(const PF_LRect& a, const PF_LRect& b) {
  const PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return PF_LRect{0, 0, 0, 0};
  return r;
}

}  // namespace lumivane::standalone
