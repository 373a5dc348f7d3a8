// What each of the effect's controls does and in what unit it is typed, for `lumivane params` and
// any other place that shows the controls to a user.
#pragma once

#include <string_view>

#include "standalone/params/ParamStore.h"

namespace lumivane::cli {

// One line; empty for a control this command does not know. Controls are found by their stable
// identifier, which does not change when controls are added or reordered.
std::string_view ControlDescription(const standalone::HostParam& param);

}  // namespace lumivane::cli
