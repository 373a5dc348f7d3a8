// Worlds for the pixel-service tests: a command record whose settings the callbacks read, and
// worlds over buffers of exactly width x height pixels, so a sanitizer build catches any read
// past the last pixel.
#pragma once

#include <vector>

#include "host/interface/HostInterface.h"
#include "standalone/HostCommand.h"
#include "standalone/HostSettings.h"

namespace lumivane::test {

struct CommandFixture {
  standalone::HostSettings settings;
  standalone::HostCommand command;
  PF_InData in_data{};

  CommandFixture() {
    command.settings = &settings;
    in_data.effect_ref = &command;
  }
  CommandFixture(const CommandFixture&) = delete;
  CommandFixture& operator=(const CommandFixture&) = delete;
};

template <class Pixel>
class TightWorld {
 public:
  TightWorld(A_long width, A_long height) : pixels_(static_cast<std::size_t>(width) * height) {
    world_.data = pixels_.empty() ? nullptr : pixels_.data();
    world_.rowbytes = width * static_cast<A_long>(sizeof(Pixel));
    world_.width = width;
    world_.height = height;
    world_.extent_hint = PF_Rect{0, 0, width, height};
  }
  TightWorld(const TightWorld&) = delete;
  TightWorld& operator=(const TightWorld&) = delete;

  Pixel& at(A_long x, A_long y) { return pixels_.at(static_cast<std::size_t>(y) * world_.width + x); }
  PF_EffectWorld& world() { return world_; }

 private:
  std::vector<Pixel> pixels_;
  PF_EffectWorld world_{};
};

}  // namespace lumivane::test
