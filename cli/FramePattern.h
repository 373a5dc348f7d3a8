// Frame-numbered output names ("rays.####.png") and frame ranges ("1-48").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane::cli {

inline constexpr std::int64_t kMaxFrameNumber = 9'999'999;

class FramePattern {
 public:
  // The pattern in `path` when its file name holds a run of '#', else nothing. Throws CliError for
  // a file name with more than one run.
  static std::optional<FramePattern> Find(const std::string& path);

  // The path of a frame: the run replaced by the number, zero-padded to the run's length.
  std::string PathFor(std::int64_t frame) const;

 private:
  FramePattern(std::string path, std::size_t start, std::size_t length)
      : path_(std::move(path)), start_(start), length_(length) {}
  std::string path_;
  std::size_t start_;
  std::size_t length_;
};

struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// "A-B" (A <= B) or a single frame "A", frames 0 to kMaxFrameNumber. Throws CliError.
FrameRange ParseFrameRange(std::string_view text);

}  // namespace lumivane::cli
