// What a render sets up before any pixel: the host's settings from the options, the controls from
// the --set texts, the time of a frame in host ticks. `render` and `preview` share them, so that
// a preview and the command line it hands back give the same frame.
#pragma once

#include <string>
#include <vector>

#include "cli/ControlValues.h"
#include "cli/InputLayer.h"
#include "cli/OutputFormat.h"
#include "cli/RenderCommand.h"
#include "standalone/Host.h"
#include "standalone/HostSettings.h"
#include "standalone/params/ParamStore.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

// The largest downsampling factor a render takes (--downsample 1 to this).
inline constexpr int kMaxDownsample = 1024;

// The host's settings for a render of the options: the frame rate, shutter, pixel aspect,
// downsampling, quality and threads of the options, each checked, and the host's defaults for the
// rest. A render hands them to its host whole (host.settings() = ...). Throws CliError naming the flag.
standalone::HostSettings HostSettingsFor(const RenderOptions& options);

// Host ticks of a time in seconds, rounded. Throws CliError beyond the host's time range.
A_long TicksAt(double seconds, const standalone::HostSettings& settings);

// Sets every control the settings name: constants and keyframes, through the same parsers and
// range checks for every caller; a keyframe at a frame number is placed at that frame's time at
// the frame rate of `time`. Throws CliError naming the control and the problem (unknown name,
// value refused, keyframe on a control that cannot vary in time, a control given both ways or
// twice, two keyframes at one time).
void ApplyControlSettings(standalone::ParamStore& params, const std::vector<ControlSetting>& settings,
                          standalone::PixelDepth depth, LayerSize layer, const standalone::HostSettings& time);

// The input from the command's positional arguments: none (the test card) or one. A word that
// looks like NAME=VALUE and names no file is a setting that lost its --set (--set takes one per
// flag): the error says so. Throws CliError.
std::string InputOf(const std::vector<std::string>& positionals);

// The render depth: --depth when given, otherwise the input's own, except that 16-bit files
// render at float (the host's 16-bit pixels cannot hold all of their values).
standalone::PixelDepth RenderDepthFor(const RenderOptions& options, standalone::PixelDepth natural_depth);

// The format of the output `path`: its channel depth --bits, else (without --depth) the input
// file's, a half-float EXR staying half, else the render depth; its compression --compression,
// else the input's where the format takes it. `file_layer` is the input file's layer (null for
// the test card). Throws CliError for a depth or compression the format does not take.
OutputFormat OutputFormatFor(const std::string& path, const RenderOptions& options, standalone::PixelDepth render_depth,
                             const InputLayer* file_layer);

}  // namespace lumivane::cli
