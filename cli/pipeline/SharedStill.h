// One layer for every frame of a render (a still image, the test card): made by the first frame
// that needs it and let go with the last, so that its memory is free before the last frame is
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

class SharedStill {
 public:
  // The layer will be asked for `uses` times.
  void Expect(std::int64_t uses) {
    std::lock_guard lock(mutex_);
    uses_left_ = uses;
  }

  std::shared_ptr<const standalone::HostWorld> Get(const std::function<standalone::HostWorld()>& make) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<const standalone::HostWorld> layer = layer_;
    if (!layer) layer = std::make_shared<const standalone::HostWorld>(make());
    layer_ = --uses_left_ > 0 ? layer : nullptr;
    return layer;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const standalone::HostWorld> layer_;
  std::int64_t uses_left_ = 0;
};

}  // namespace lumivane::cli
