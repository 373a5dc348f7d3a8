// Which paths name movies: by the container's extension, since the image library opens some
// movies as images and would hand over their first frame without a word.
#pragma once

#include <string>

namespace lumivane::cli::video {

bool IsMovieName(const std::string& path);

}  // namespace lumivane::cli::video
