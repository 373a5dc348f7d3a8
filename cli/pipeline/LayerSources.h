// The layer source for the command's INPUT: the test card (no input), a video file (by its
// container's extension), an image sequence (a frame pattern), or a still image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/NonFinitePixels.h"
#include "cli/pipeline/LayerSource.h"

namespace lumivane::cli {

// The message that refuses a movie found where an image was expected.
std::string MovieInputRefused(const std::string& path);

// Throws CliError for an unusable video or a bad pattern. `nonfinite` tells whether the NaN and
// infinite samples of float files are contained (ReadLayerFile); `layer_name` is --input-layer
// (empty: the first part).
std::unique_ptr<LayerSource> MakeLayerSource(const std::string& input, std::int64_t frame_offset,
                                             NonFinite nonfinite = NonFinite::kContain,
                                             const std::string& layer_name = "");

}  // namespace lumivane::cli
