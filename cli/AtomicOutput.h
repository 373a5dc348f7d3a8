// Output files appear whole or not at all: each is written to a temporary file in the same folder
// and renamed over the target only once complete, so an existing file is never left half-written.
#pragma once

#include <functional>
#include <string>

namespace lumivane::cli {

// Checks, before any work, that `path` can be written: its folder exists and accepts new files,
// the path is not a folder, and an existing file there is a regular file that is not read-only.
// Throws CliError (an output error) naming the problem.
void CheckOutputWritable(const std::string& path);

// Calls `write` with the path of a fresh temporary file in the same folder (".<name>.lumivane-
// XXXXXX<extension>", the name shortened where the folder's longest name requires it), flushes it
// to the disk and renames it to `path`. If anything fails, the temporary file is removed and the
// error passes on, naming `path` wherever it named the temporary file; `path` is untouched. An
// interrupt (SIGINT, SIGTERM, SIGHUP) during the write removes the temporary file too. Temporary
// files for `path` that a killed earlier run left behind (older than this run, their writer's lock
// released) are removed first, with a line on stderr. Several threads may write different paths
// at once.
void WriteAtomically(const std::string& path, const std::function<void(const std::string& temp_path)>& write);

}  // namespace lumivane::cli
