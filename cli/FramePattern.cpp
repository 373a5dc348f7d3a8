/*
 * Handles numbered file names and frame ranges. Find() locates the single placeholder in a path's
 * last component and keeps its position, length and padding width. PathFor() puts a number in that
 * place, and FramesOnDisk() goes the other way, reading numbers back from the names in the folder.
 * Both use PaddedNumber(), so the names built and the names recognised agree.
 */
#include "cli/FramePattern.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

// Widths beyond this print more digits than any frame number has.
constexpr std::size_t kMaxPrintfWidth = 16;

// The span of path characters to replace, and the least number of digits to print there; a width
// of 0 means no padding.
struct Placeholder {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t width = 0;
};

// A printf-style placeholder starting at `percent` ("%d", "%04d"), or nothing when the '%' starts
// no integer conversion (it is then part of the name).
std::optional<Placeholder> PrintfAt(const std::string& path, std::size_t percent, std::string_view role) {
  std::size_t end = percent + 1;
  while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) ++end;
  if (end >= path.size() || path[end] != 'd') return std::nullopt;
  const std::string digits = path.substr(percent + 1, end - percent - 1);
  const std::string text = path.substr(percent, end + 1 - percent);
  // "%4d" would pad with spaces, so it is refused with "%04d" as the suggestion.
  if (!digits.empty() && digits[0] != '0') {
    throw CliError(std::string(role) + " " + Quoted(path) + ": the frame pattern " + Quoted(text) +
                   " pads with spaces; use %0" + digits + "d (zero-padded) or a run of '#'");
  }
  // More than two digits of width is more than any frame number has (and would not fit stoul).
  const std::size_t width =
      digits.size() > 1 && digits.size() <= 3 ? std::stoul(digits.substr(1)) : kMaxPrintfWidth + 1;
  if (digits.size() > 1 && width > kMaxPrintfWidth) {
    throw CliError(std::string(role) + " " + Quoted(path) + ": the frame pattern " + Quoted(text) + " is wider than " +
                   std::to_string(kMaxPrintfWidth) + " digits");
  }
  // "%d" and "%0d" both end up with width 0.
  return Placeholder{percent, end + 1 - percent, digits.size() > 1 ? width : 0};
}

std::string PaddedNumber(std::int64_t frame, std::size_t width) {
  std::string number = std::to_string(frame);
  // Pads but does not cut: at width 4, 12 becomes "0012" and 12345 stays as it is.
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return number;
}

}  // namespace

std::optional<FramePattern> FramePattern::Find(const std::string& path, std::string_view role) {
  // The scan starts after the last slash, so a '#' or '%' in a folder's name is not a placeholder.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::optional<Placeholder> found;
  for (std::size_t i = name_start; i < path.size();) {
    std::optional<Placeholder> here;
    if (path[i] == '#') {
      std::size_t end = i;
      while (end < path.size() && path[end] == '#') ++end;
      here = Placeholder{i, end - i, end - i};
    } else if (path[i] == '%') {
      here = PrintfAt(path, i, role);
    }
    if (!here) {
      // An ordinary character, or a '%' that starts no integer conversion; both remain part of the
      // name.
      ++i;
      continue;
    }
    if (found) {
      throw CliError(std::string(role) + " " + Quoted(path) +
                     " has more than one frame number placeholder (a run of '#' or a %0Nd); a frame pattern has "
                     "exactly one");
    }
    found = here;
    // Resumes behind the whole placeholder, or the rest of a run of '#' would count as a second
    // one.
    i = here->start + here->length;
  }
  if (!found) return std::nullopt;
  return FramePattern(path, found->start, found->length, found->width);
}

std::string FramePattern::PathFor(std::int64_t frame) const {
  std::string path = path_;
  path.replace(start_, length_, PaddedNumber(frame, width_));
  return path;
}

std::vector<std::int64_t> FramePattern::FramesOnDisk() const {
  namespace fs = std::filesystem;
  const std::size_t slash = path_.find_last_of('/');
  // A slash at position 0 is kept, so that a file directly under the root is looked up in "/" and
  // not in an empty path.
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
  // For "out/shot.####.exr" the prefix is "shot." and the suffix below is ".exr".
  const std::string prefix =
      path_.substr(slash == std::string::npos ? 0 : slash + 1, start_ - (slash == std::string::npos ? 0 : slash + 1));
  const std::string suffix = path_.substr(start_ + length_);
  std::vector<std::int64_t> frames;
  std::error_code error;
  // With the error code form, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // The length test leaves at least one character for the number and keeps prefix and suffix
    // from overlapping, which the subtraction in the last comparison relies on.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // More digits than the padding may be right, since large numbers outgrow it: with #### a name
    // holding 12345 passes this test.
    if (digits.size() > std::max<std::size_t>(width_, 7) ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const std::int64_t frame = std::stoll(digits);
    // Only the pattern's own spelling of the number: "0012" for ####, not "012" or "00012".
    if (frame <= kMaxFrameNumber && PaddedNumber(frame, width_) == digits) frames.push_back(frame);
  }
  // Directory order is unspecified, so the frames are sorted here.
  std::sort(frames.begin(), frames.end());
  return frames;
}

FrameRange ParseFrameRange(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  const std::string quoted = Quoted(text);
  const std::size_t dash = trimmed.find('-');
  FrameRange range;
  try {
    if (dash == std::string_view::npos) {
      // A single number is a range of one frame: "12" gives 12 to 12.
      range.first = range.last = ParseInteger(trimmed, "the frame", 0, kMaxFrameNumber);
    } else {
      range.first = ParseInteger(trimmed.substr(0, dash), "the first frame", 0, kMaxFrameNumber);
      range.last = ParseInteger(trimmed.substr(dash + 1), "the last frame", 0, kMaxFrameNumber);
    }
  } catch (const CliError& error) {
    // Adds the expected form and keeps the parser's own message, which says which end was wrong.
    // The order check below is outside the try, so its message is not wrapped.
    throw CliError("bad frame range " + quoted + " (use A-B with whole frame numbers 0 to " +
                   std::to_string(kMaxFrameNumber) + "): " + error.what());
  }
  if (range.first > range.last) {
    throw CliError("bad frame range " + quoted + ": the first frame comes after the last");
  }
  return range;
}

}  // namespace lumivane::cli
