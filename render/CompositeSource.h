// The last step of a frame: the source layer laid back over the rays in the chosen transfer mode.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

// The host transfer mode for a "Transfer Mode" value; false for None (1 or less). Values above
// 4 are taken as Add.
bool TransferModeFor(A_long transfer_mode, PF_TransferMode* xfer);

// One transfer_rect of the input onto the output's extent hint, unless "Transfer Mode" is None,
// which returns `result_so_far`. On the smart path the source rectangle is moved into the input's
// pixel grid by the difference of the worlds' origins.
PF_Err CompositeSource(PF_InData* in_data, PF_EffectWorld* input, PF_EffectWorld* output, bool smart_path,
                       A_long transfer_mode, PF_Err result_so_far);

}  // namespace lumivane
