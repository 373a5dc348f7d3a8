// The page's files (HTML, CSS, JavaScript modules), compiled into the binary at build time from
// cli/preview/page/: the preview needs no files beside the command and loads nothing from elsewhere.
#pragma once

#include <string_view>

namespace lumivane::cli::preview {

struct EmbeddedFile {
  std::string_view name;  // "index.html", "viewer.js", ...
  std::string_view content_type;
  std::string_view bytes;
};

// The file of that name, or null.
const EmbeddedFile* FindEmbeddedFile(std::string_view name);

}  // namespace lumivane::cli::preview
