// Frame-numbered file names ("plate.####.exr", "plate.%04d.exr") and frame ranges ("1-48").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::cli {

inline constexpr std::int64_t kMaxFrameNumber = 9'999'999;

class FramePattern {
 public:
  // The pattern in `path` when its file name holds a run of '#' (padded to the run's length) or a
  // printf-style %d / %0Nd (padded to N), as farm tools write them; else nothing. Throws CliError,
  // naming `role` ("output", "input"), for a name with two of them or a space-padded %Nd.
  static std::optional<FramePattern> Find(const std::string& path, std::string_view role = "output");

  // The path of a frame: the placeholder replaced by the number, zero-padded to the pattern's width.
  std::string PathFor(std::int64_t frame) const;

  // The frames whose files exist in the pattern's folder, in ascending order: names that are
  // exactly PathFor(frame) for a frame 0 to kMaxFrameNumber.
  std::vector<std::int64_t> FramesOnDisk() const;

  const std::string& text() const { return path_; }

 private:
  FramePattern(std::string path, std::size_t start, std::size_t length, std::size_t width)
      : path_(std::move(path)), start_(start), length_(length), width_(width) {}
  std::string path_;
  std::size_t start_;   // where the placeholder starts in path_
  std::size_t length_;  // its length in path_
  std::size_t width_;   // zero-padded width of the number
};

struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t count() const { return last - first + 1; }
};

// "A-B" (A <= B) or a single frame "A", frames 0 to kMaxFrameNumber. Throws CliError.
FrameRange ParseFrameRange(std::string_view text);

}  // namespace lumivane::cli
