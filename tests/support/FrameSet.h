// A fixed set of frames that the Linux and the Windows builds both render through the standalone
// host; the two sets must agree bit for bit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/interface/HostInterface.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "standalone/world/HostWorld.h"
#include "standalone/world/SimdLevel.h"

namespace lumivane::test {

struct FrameCase {
  std::string name;  // also the frame's file name, without extension
  ShapeChoice shape = kShapeRound;
  bool blurred = false;  // shutter open half a frame while the rays move
  standalone::PixelDepth depth = standalone::PixelDepth::k8;
  standalone::RenderPath path = standalone::RenderPath::kSmart;
};

// Round and Square, still and blurred, the three depths, smart and legacy path.
const std::vector<FrameCase>& FrameCases();

// The case's name as a test name: its dashes as underscores.
std::string TestNameOf(const FrameCase& frame_case);

// The small deterministic layer every case renders from, at the case's depth.
standalone::HostWorld MakeLayer(standalone::PixelDepth depth);

// Sets the host's settings and the effect's parameters for the case (after parameter setup).
void ConfigureCase(standalone::Host& host, const FrameCase& frame_case);

// Global and parameter setup, the case's settings, and the frame. Throws std::runtime_error
// naming the case and the command when the effect reports an error.
standalone::HostWorld RenderCase(PF_EffectEntryFunc entry, const FrameCase& frame_case);
// The same with the host's sampler at the given instruction-set level.
standalone::HostWorld RenderCase(PF_EffectEntryFunc entry, const FrameCase& frame_case,
                                 standalone::SimdLevel sampler_level);

// Renders every case and writes <dir>/<name>.lvfr.
void WriteFrameSet(PF_EffectEntryFunc entry, const std::filesystem::path& dir);

// What the host hands the effect as cos, sin and sqrt (the functions it calls), for a fixed table of inputs,
// as the results' bit patterns, one line per input. The builds must give the same text.
std::string HostMathTable();

}  // namespace lumivane::test
