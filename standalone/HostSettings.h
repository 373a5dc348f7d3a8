// What the host decides about a session: API version, time base, shutter, resolution, quality.
#pragma once

#include <set>
#include <string>

#include "host/interface/HostInterface.h"
#include "standalone/HostFaults.h"
#include "standalone/world/SimdLevel.h"

namespace lumivane::standalone {

struct HostSettings {
  PF_SpecVersion api_version{13, 0};

  // Time base: time_step between 1000 and 16383 ticks, so shutter offsets keep their precision.
  A_u_long time_scale = 24000;  // 24 frames per second ...
  A_long time_step = 1000;      // ... of 1000 ticks each

  PF_Fixed shutter_angle = 0;  // 16.16 fraction of a frame
  PF_Fixed shutter_phase = 0;

  PF_RationalScale pixel_aspect_ratio{1, 1};
  PF_RationalScale downsample_x{1, 1};
  PF_RationalScale downsample_y{1, 1};

  PF_Quality quality = PF_Quality_HI;  // HI: bilinear sampling; LO: nearest pixel
  PF_Field field = PF_Field_FRAME;

  int threads = 0;  // pixel iteration threads; 0 = all cores

  // The sampler's instruction set: the best this CPU runs, or a lower one (tests run each); a
  // level the CPU lacks falls back to the best it has.
  SimdLevel simd_level = BestSimdLevel();

  // Suites the host pretends not to have ("name/version", e.g. "PF World Suite/2").
  std::set<std::string> withheld_suites;

  HostFaults faults;

  // Sets time_scale/time_step for a frame rate (exact for 23.976 and 29.97 as 24000/1001, 30000/1001).
  void SetFrameRate(double fps);
};

}  // namespace lumivane::standalone
