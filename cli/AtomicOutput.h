// Output files appear whole or not at all: each is written to a temporary file in the same folder
// and renamed over the target only once complete, so an existing file is never left half-written.
#pragma once

#include <functional>
#include <string>

namespace lumivane::cli {

// Checks, before any work, that `path` can be written: its folder exists and accepts new files,
// and the path is not a folder. Throws CliError naming the problem.
void CheckOutputWritable(const std::string& path);

// Calls `write` with the path of a fresh temporary file (same folder, same extension), then
// renames it to `path`. If `write` throws, the temporary file is removed and the exception passes
// on; `path` is untouched. An interrupt (SIGINT, SIGTERM, SIGHUP) during the write removes the
// temporary file too. Several threads may write different paths at once.
void WriteAtomically(const std::string& path, const std::function<void(const std::string& temp_path)>& write);

}  // namespace lumivane::cli
