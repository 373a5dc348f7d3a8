/*
 * Indexes the inputs by file identity, then looks up each planned output in that index and throws
 * at the first match.
 */
#include "cli/pipeline/InputOverwriteCheck.h"

#include <map>
#include <sys/stat.h>
#include <utility>

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {

void RefuseOverwritingInputs(const std::vector<std::string>& inputs, const std::vector<OutputFrame>& frames) {
  // Files are the same when device and inode are; an output that does not exist yet is no input.
  std::map<std::pair<dev_t, ino_t>, const std::string*> input_files;
  for (const std::string& input : inputs) {
    struct stat status {};
    // stat follows symbolic links, so a link is entered under its target. An input that cannot be
    // examined is left out, and if two names lead to one file, emplace keeps the first for the
    // message. The stored pointers refer into `inputs`, which outlives the map.
    if (stat(input.c_str(), &status) == 0) input_files.emplace(std::make_pair(status.st_dev, status.st_ino), &input);
  }
  if (input_files.empty()) return;
  for (const OutputFrame& frame : frames) {
    struct stat status {};
    if (stat(frame.path.c_str(), &status) != 0) continue;
    const auto same = input_files.find(std::make_pair(status.st_dev, status.st_ino));
    if (same == input_files.end()) continue;
    throw CliError("output " + Quoted(frame.path) + " of frame " + std::to_string(frame.number) + " would overwrite " +
                   Quoted(*same->second) + ", which this render reads: write the output under another name");
  }
}

}  // namespace lumivane::cli
