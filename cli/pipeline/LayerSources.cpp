#include "cli/pipeline/LayerSources.h"

#include <algorithm>
#include <filesystem>

#include "cli/CliError.h"
#include "cli/TextParsing.h"
#include "cli/pipeline/ImageFileSource.h"
#include "cli/pipeline/TestCardSource.h"

namespace lumivane::cli {
namespace {

// Container extensions of movies. The image library may open some of them as images and hand
// over the first frame without a word, so they are refused by name before it is asked.
bool IsMovieName(const std::string& path) {
  static constexpr const char* kMovieExtensions[] = {".mp4", ".mov", ".m4v", ".mkv",  ".webm", ".avi",
                                                     ".mxf", ".mpg", ".mpeg", ".ts", ".mts", ".m2ts",
                                                     ".wmv", ".flv", ".ogv", ".3gp"};
  const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
  return std::any_of(std::begin(kMovieExtensions), std::end(kMovieExtensions),
                     [&](const char* movie) { return extension == movie; });
}

}  // namespace

std::string MovieInputRefused(const std::string& path) {
  return "input '" + path + "' is a movie; video input is not supported yet: render an image sequence made from it "
         "(ffmpeg -i MOVIE frame.%04d.png)";
}

std::unique_ptr<LayerSource> MakeLayerSource(const std::string& input, std::int64_t frame_offset, NonFinite nonfinite,
                                             const std::string& layer_name) {
  if (input.empty()) {
    if (frame_offset != 0) throw CliError("--frame-offset needs an image sequence as input");
    if (!layer_name.empty()) throw CliError("--input-layer " + layer_name + " needs an input file");
    return std::make_unique<TestCardSource>();
  }
  if (IsMovieName(input)) {
    throw CliError(ErrorKind::kInput, MovieInputRefused(input));
  }
  if (std::optional<FramePattern> pattern = FramePattern::Find(input, "input")) {
    return std::make_unique<ImageFileSource>(
        ImageFileSource::Sequence(std::move(*pattern), frame_offset, nonfinite, layer_name));
  }
  if (frame_offset != 0) throw CliError("--frame-offset needs an image sequence as input (a run of '#' or a %0Nd)");
  return std::make_unique<ImageFileSource>(ImageFileSource::Still(input, nonfinite, layer_name));
}

}  // namespace lumivane::cli
