/*
 * Judges a path by its last extension alone, without opening the file.
 */
#include "cli/video/MovieNames.h"

#include <algorithm>
#include <filesystem>

#include "cli/TextParsing.h"

namespace lumivane::cli::video {

bool IsMovieName(const std::string& path) {
  static constexpr const char* kMovieExtensions[] = {".mp4",  ".mov", ".m4v", ".mkv",  ".webm", ".avi", ".mxf", ".mpg",
                                                     ".mpeg", ".ts",  ".mts", ".m2ts", ".wmv",  ".flv", ".ogv", ".3gp"};
  // "Clip.MOV" gives ".mov" and matches; "a.mov.png" gives ".png" and does not. A name without an
  // extension gives an empty text, which matches nothing.
  const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
  return std::any_of(std::begin(kMovieExtensions), std::end(kMovieExtensions),
                     [&](const char* movie) { return extension == movie; });
}

}  // namespace lumivane::cli::video
