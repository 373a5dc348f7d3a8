/*
 * Blends the input over the finished output with a single transfer_rect call of the host.
 * TransferModeFor decides first whether there is a blend at all. The source rectangle and the
 * destination corner both start from the output's extent hint, so the blend covers the area that
 * was rendered.
 */
#include "render/CompositeSource.h"

#include <cstdint>

#include "params/ParamIndex.h"
#include "render/Saturate.h"

namespace lumivane {
namespace {

// Edge plus shift in 64 bits, so far-off origins cannot overflow a signed 32-bit sum.
A_long Shifted(A_long edge, std::int64_t shift) { return SaturateToInt32(static_cast<std::int64_t>(edge) + shift); }

}  // namespace

bool TransferModeFor(A_long transfer_mode, PF_TransferMode* xfer) {
  // `xfer` is not written in this case, so the result must be tested before the mode is used.
  if (transfer_mode <= kTransferNone) return false;
  switch (transfer_mode) {
    case kTransferLighten:
      *xfer = PF_Xfer_LIGHTEN;
      break;
    case kTransferScreen:
      *xfer = PF_Xfer_SCREEN;
      break;
    default:  // Add, and anything above the last entry
      *xfer = PF_Xfer_ADD;
      break;
  }
  return true;
}

PF_Err CompositeSource(PF_InData* in_data, PF_EffectWorld* input, PF_EffectWorld* output, bool smart_path,
                       A_long transfer_mode, PF_Err result_so_far) {
  PF_CompositeMode mode{};
  if (!TransferModeFor(transfer_mode, &mode.xfer)) return result_so_far;
  mode.rand_seed = 0x7FFF;
  mode.opacity = 255;
  mode.rgb_only = false;
  mode.opacitySu = 32768;

  PF_Rect source = output->extent_hint;
  if (smart_path) {
    // Output origin 10 and input origin 4 give a shift of 6: output column 0 is input column 6.
    const std::int64_t shift_x = static_cast<std::int64_t>(output->origin_x) - input->origin_x;
    const std::int64_t shift_y = static_cast<std::int64_t>(output->origin_y) - input->origin_y;
    source.left = Shifted(source.left, shift_x);
    source.right = Shifted(source.right, shift_x);
    source.top = Shifted(source.top, shift_y);
    source.bottom = Shifted(source.bottom, shift_y);
  }
  // From here the host's own result is returned and `result_so_far` is dropped.
  return in_data->utils->transfer_rect(in_data->effect_ref, in_data->quality, PF_MF_Alpha_STRAIGHT, in_data->field,
                                       &source, input, &mode, nullptr, output->extent_hint.left,
                                       output->extent_hint.top, output);
}

}  // namespace lumivane
