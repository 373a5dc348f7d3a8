#include "standalone/compositing/Compositing.h"

#include <cstring>

namespace lumivane::standalone {

PF_Err TransferRect(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect*, const PF_EffectWorld*,
                    const PF_CompositeMode*, const PF_MaskWorld*, A_long, A_long, PF_EffectWorld*) {
  return PF_Err_NONE;
}

PF_Err Fill(PF_ProgPtr, const PF_Pixel*, const PF_Rect*, PF_EffectWorld* world) {
  if (world != nullptr && world->data != nullptr && world->height > 0) {
    for (A_long y = 0; y < world->height; ++y) {
      std::memset(static_cast<char*>(world->data) + static_cast<std::ptrdiff_t>(y) * world->rowbytes, 0,
                  static_cast<std::size_t>(world->rowbytes));
    }
  }
  return PF_Err_NONE;
}

}  // namespace lumivane::standalone
