// The host's transfer modes and fill.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// A null src_rect means the whole source; a mask or differing depths give
// PF_Err_BAD_CALLBACK_PARAM.
PF_Err TransferRect(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                    const PF_Rect* src_rect, const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                    const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world);

// A null color writes zeros, and a null dst_rect covers the whole world.
PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world);

}  // namespace lumivane::standalone
