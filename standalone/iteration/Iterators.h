// The host's pixel iterators: the per-pixel function once for every pixel of the area (clipped to
// the destination), with buffer column and row, rows in parallel; the first non-zero result stops
// the iteration and is returned.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

PF_Err Iterate8(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
PF_Err Iterate16(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                 const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
PF_Err IterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);

const PF_iterateFloatSuite1& IterateFloatSuite();

}  // namespace lumivane::standalone
