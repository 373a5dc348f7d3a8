// Layer worlds kept for reuse: a source lends each layer out as a shared pointer whose last owner
// hands the world back here instead of freeing it. A render of any length then allocates only the
// few layers in flight at once, and a reused world spares the system's fresh pages (their faults
// and zeroing) for every frame.
#pragma once

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

class SpareWorlds {
 public:
  // A world handed back earlier (of whatever size and depth it had), or an empty one.
  standalone::HostWorld Take() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return {};
    standalone::HostWorld world = std::move(*spares_.back());
    spares_.pop_back();
    return world;
  }

  // `world` as a shared layer that comes back here once the render has done with it. The spares
  // must outlive every layer they lend (the source outlives the render).
  std::shared_ptr<const standalone::HostWorld> Lend(standalone::HostWorld world) {
    return std::shared_ptr<const standalone::HostWorld>(
        new standalone::HostWorld(std::move(world)), [this](const standalone::HostWorld* done) {
          std::unique_ptr<standalone::HostWorld> spare(const_cast<standalone::HostWorld*>(done));
          std::lock_guard lock(mutex_);
          try {
            spares_.push_back(std::move(spare));
          } catch (const std::bad_alloc&) {
            // Not kept: the world is freed.
          }
        });
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<standalone::HostWorld>> spares_;
};

}  // namespace lumivane::cli
