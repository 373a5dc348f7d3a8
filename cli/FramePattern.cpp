#include "cli/FramePattern.h"

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {

std::optional<FramePattern> FramePattern::Find(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t start = path.find('#', name_start);
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = start;
  while (end < path.size() && path[end] == '#') ++end;
  if (path.find('#', end) != std::string::npos) {
    throw CliError("output '" + path + "' has more than one run of '#'; a frame pattern has exactly one");
  }
  return FramePattern(path, start, end - start);
}

std::string FramePattern::PathFor(std::int64_t frame) const {
  std::string number = std::to_string(frame);
  if (number.size() < length_) number.insert(0, length_ - number.size(), '0');
  std::string path = path_;
  path.replace(start_, length_, number);
  return path;
}

FrameRange ParseFrameRange(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  const std::string quoted = Quoted(text);
  const std::size_t dash = trimmed.find('-');
  FrameRange range;
  try {
    if (dash == std::string_view::npos) {
      range.first = range.last = ParseInteger(trimmed, "the frame", 0, kMaxFrameNumber);
    } else {
      range.first = ParseInteger(trimmed.substr(0, dash), "the first frame", 0, kMaxFrameNumber);
      range.last = ParseInteger(trimmed.substr(dash + 1), "the last frame", 0, kMaxFrameNumber);
    }
  } catch (const CliError& error) {
    throw CliError("bad frame range " + quoted + " (use A-B with whole frame numbers 0 to " +
                   std::to_string(kMaxFrameNumber) + "): " + error.what());
  }
  if (range.first > range.last) {
    throw CliError("bad frame range " + quoted + ": the first frame comes after the last");
  }
  return range;
}

}  // namespace lumivane::cli
