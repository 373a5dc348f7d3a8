// One frame of the preview, rendered the way `lumivane render` renders the same options, and the
// frame as the file that command would write.
#pragma once

#include <string>

#include "cli/RenderCommand.h"
#include "cli/preview/PreviewLayer.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

// The frame at the options' time, depth and downsampling, through a host of its own (several
// frames may render at once), into `out` (a world of the right size and depth is reused, as the
// render command reuses its output world from frame to frame). Throws CliError for a refused value
// or an effect error.
void RenderPreviewFrame(PF_EffectEntryFunc entry, const RenderOptions& options, PreviewLayer& layer,
                        standalone::HostWorld* out);

// The bytes of the file `lumivane render` writes for the frame at options.output's format.
std::string FrameFileBytes(const standalone::HostWorld& frame, const RenderOptions& options,
                           standalone::PixelDepth depth, PreviewLayer& layer);

}  // namespace lumivane::cli::preview
