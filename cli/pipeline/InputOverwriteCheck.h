// No output may land on a file the render reads: a sequence's own frames, or the still itself.
#pragma once

#include <string>
#include <vector>

#include "cli/pipeline/FramePlan.h"

namespace lumivane::cli {

// Throws CliError, before any frame renders, when an output path is (the same file as) one of
// `inputs`: the same path, another spelling of it, or a link to it.
void RefuseOverwritingInputs(const std::vector<std::string>& inputs, const std::vector<OutputFrame>& frames);

}  // namespace lumivane::cli
