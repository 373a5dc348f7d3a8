// The effect's answers to the two start-up commands that describe it.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

// Size of the working buffer the about text is formatted into.
inline constexpr int kAboutBufferSize = 1280;

// Writes the about text into out_data->return_msg, followed by what the host had left there.
PF_Err About(PF_InData* in_data, PF_OutData* out_data);

// Sets my_version and adds the effect's capability bits to the host's flag words.
PF_Err GlobalSetup(PF_OutData* out_data);

}  // namespace lumivane
