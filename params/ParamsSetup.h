// Registers the effect's controls with the host.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

// Adds the ten controls in index order; the first refusal of add_param ends it with the host's code
// and leaves num_params as the host set it. On success num_params becomes 11.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

}  // namespace lumivane
