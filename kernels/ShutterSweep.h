// A per-frame quantity moving linearly from its shutter-open to its shutter-close value.
#pragma once

namespace lumivane {

struct ShutterSweep {
  float start;
  float delta;  // end - start, formed once

  static constexpr ShutterSweep Between(float start, float end) { return {start, end - start}; }

  // (end - start) * t + start, rounded after each operation.
  constexpr float At(float t) const {
    const float moved = delta * t;
    return moved + start;
  }
};

}  // namespace lumivane
