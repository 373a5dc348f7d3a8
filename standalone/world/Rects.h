// Rectangle arithmetic of the host: the one intersection that iterators, transfers, fills and the
// render paths clip with.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// A half-open interval [begin, end) of columns or rows, in 64 bits so that bounds moved by a
// destination offset cannot overflow.
struct Span {
  std::int64_t begin;
  std::int64_t end;
  bool empty() const { return begin >= end; }
};

// The overlap of two intervals; empty (begin >= end) when they do not overlap.
inline Span Intersect(Span a, Span b) { return Span{std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

// The overlap of two rectangles; (0, 0, 0, 0) when they do not overlap.
inline PF_LRect IntersectRects(const PF_LRect& a, const PF_LRect& b) {
  const Span xs = Intersect(Span{a.left, a.right}, Span{b.left, b.right});
  const Span ys = Intersect(Span{a.top, a.bottom}, Span{b.top, b.bottom});
  if (xs.empty() || ys.empty()) return PF_LRect{0, 0, 0, 0};
  // Each bound is one of the inputs' bounds, so it fits the rectangle's type.
  return PF_LRect{static_cast<A_long>(xs.begin), static_cast<A_long>(ys.begin), static_cast<A_long>(xs.end),
                  static_cast<A_long>(ys.end)};
}

// The whole of a world, as a rectangle.
inline PF_LRect WorldBounds(const PF_EffectWorld& world) { return PF_LRect{0, 0, world.width, world.height}; }

}  // namespace lumivane::standalone
