// A host that records what the effect's render code asks of it: parameter reads with their times,
// suites acquired and released, the iterator's arguments with a copy of the kernel record, and
// the transfer_rect arguments. Tests drive the frame renderers and render entries directly with it.
#pragma once

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/RenderContext.h"
#include "host/interface/HostInterface.h"
#include "kernels/RayKernelParams.h"
#include "params/ParamIndex.h"

namespace lumivane::test {

// Values of the ten controls at one time, in the host's units.
struct ControlValues {
  PF_Fixed intensity = 100 << 16;
  PF_Fixed center_x = 2 << 16;
  PF_Fixed center_y = 2 << 16;
  PF_Fixed radius = 40 << 16;
  PF_Fixed softness = 50 << 16;
  A_long shape = kShapeRound;
  PF_Fixed direction = 0;
  A_long color_from_source = 1;
  A_long allow_brightening = 1;
  PF_Pixel8 color{255, 10, 20, 30};
  A_long transfer_mode = kTransferNone;
};

struct TransferCall {
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  PF_ModeFlags flags;
  PF_Field field;
  PF_Rect src_rect;
  const PF_EffectWorld* src;
  PF_CompositeMode mode;
  const PF_MaskWorld* mask;
  A_long dest_x, dest_y;
  PF_EffectWorld* dst;
};

struct IterateCall {
  int depth;  // 8, 16, 32
  A_long progress_base, progress_final;
  PF_EffectWorld* src;
  PF_Rect area;
  const void* kernel;
  PF_EffectWorld* dst;
};

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();

  // Settings of the in-data (set before MakeContext).
  PF_InData in_data{};
  ControlValues start;
  ControlValues end;  // answered for reads at end_time when reads_at_end is set
  bool reads_at_end = false;
  A_long end_time = 0;

  // What the host answers.
  PF_Err iterate_result = PF_Err_NONE;
  PF_Err transfer_result = PF_Err_NONE;
  PF_Err fill_result = PF_Err_NONE;
  PF_PixelFormat world_format = PF_PixelFormat_ARGB32;
  std::set<std::string> missing_suites;
  std::set<std::string> erring_suites;  // handed out, but with an error code

  // What the effect did.
  std::vector<std::pair<PF_ParamIndex, A_long>> reads;  // (index, time)
  int checkins = 0;
  std::vector<std::string> log;  // "acquire <suite>", "release <suite>", "iterate", "transfer", "fill"
  std::vector<IterateCall> iterations;
  std::vector<TransferCall> transfers;
  int fills = 0;
  const PF_Pixel* fill_color = reinterpret_cast<const PF_Pixel*>(1);
  const PF_Rect* fill_rect = reinterpret_cast<const PF_Rect*>(1);
  RayKernelParams8 record8{};
  RayKernelParams16 record16{};
  RayKernelParamsFloat record_float{};

  // Worlds without pixels (the iterator and transfer are recorded, not run).
  PF_EffectWorld input{};
  PF_EffectWorld output{};

  // The sub-pixel samplers the host's suites hand out.
  static PF_SubpixelSample8Func Sampler8();
  static PF_SubpixelSample16Func Sampler16();
  static PF_SubpixelSampleFloatFunc SamplerFloat();

  int Count(const std::string& entry) const;

 private:
  PF_UtilCallbacks utils_{};
  SPBasicSuite basic_{};
};

// A frame of the given size with every reading at `time`; worlds' extent hints cover them.
void SetFrame(RecordingHost& host, A_long width, A_long height);

}  // namespace lumivane::test
