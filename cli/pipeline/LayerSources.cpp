/*
 * Chooses the layer source from the input string by tests in a fixed order: empty, movie name,
 * frame pattern, and whatever remains is taken as a still image. A nonzero frame offset is refused
 * with a CliError for the test card and for a still, which have no frames to shift.
 */
#include "cli/pipeline/LayerSources.h"

#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "cli/pipeline/ImageFileSource.h"
#include "cli/pipeline/TestCardSource.h"
#include "cli/pipeline/VideoFileSource.h"
#include "cli/video/MovieNames.h"

namespace lumivane::cli {

std::string MovieInputRefused(const std::string& path) {
  return "input " + Quoted(path) +
         " is a movie under a name that is not an image's: give a movie as the input itself, "
         "named with its container's extension (.mp4, .mov, .mkv, ...)";
}

std::unique_ptr<LayerSource> MakeLayerSource(const std::string& input, std::int64_t frame_offset, NonFinite nonfinite,
                                             const std::string& layer_name) {
  if (input.empty()) {
    if (frame_offset != 0) throw CliError("--frame-offset needs an image sequence as input");
    if (!layer_name.empty()) throw CliError("--input-layer " + layer_name + " needs an input file");
    return std::make_unique<TestCardSource>();
  }
  // Tested before the pattern, so a movie name that also holds a run of '#' still goes to the
  // video source.
  if (video::IsMovieName(input)) return std::make_unique<VideoFileSource>(input, frame_offset);
  if (std::optional<FramePattern> pattern = FramePattern::Find(input, "input")) {
    return std::make_unique<ImageFileSource>(
        ImageFileSource::Sequence(std::move(*pattern), frame_offset, nonfinite, layer_name));
  }
  // Zero counts as no offset, so a still is accepted with --frame-offset 0.
  if (frame_offset != 0) throw CliError("--frame-offset needs an image sequence as input (a run of '#' or a %0Nd)");
  return std::make_unique<ImageFileSource>(ImageFileSource::Still(input, nonfinite, layer_name));
}

}  // namespace lumivane::cli
