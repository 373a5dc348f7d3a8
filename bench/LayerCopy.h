// The effect replaced by a copy, for the I/O floors: the layer copied into the render's reused
// output world, rows on every core, as the effect writes its frame. A new world per frame would
// charge the floor an allocation (and the system's zeroing of fresh pages) that no render pays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "standalone/parallel/ParallelFor.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::bench {

inline void CopyLayerInto(const standalone::HostWorld& layer, standalone::HostWorld& out) {
  if (out.width() != layer.width() || out.height() != layer.height() || out.depth() != layer.depth()) {
    out = standalone::HostWorld(layer.depth(), layer.width(), layer.height());
  }
  const std::size_t stride = static_cast<std::size_t>(layer.world()->rowbytes);
  const auto* from = static_cast<const std::byte*>(layer.world()->data);
  auto* to = static_cast<std::byte*>(out.world()->data);
  standalone::ParallelFor(0, layer.height(), 0, [&](std::int64_t first, std::int64_t end) {
    const std::size_t begin = static_cast<std::size_t>(first) * stride;
    std::memcpy(to + begin, from + begin, static_cast<std::size_t>(end - first) * stride);
  });
}

}  // namespace lumivane::bench
