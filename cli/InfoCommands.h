// `lumivane params` and `lumivane about`: what the effect tells a host about itself.
#pragma once

#include <ostream>

#include "host/interface/HostInterface.h"

namespace lumivane::cli {

// The controls as the effect registers them: index, names, type, range, default, choices.
void PrintParams(PF_EffectEntryFunc entry, std::ostream& out);

// The about text, its carriage returns shown as line breaks.
void PrintAbout(PF_EffectEntryFunc entry, std::ostream& out);

}  // namespace lumivane::cli
