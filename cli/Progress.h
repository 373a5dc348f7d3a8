// What a render tells the user on stderr while it runs. On a terminal, a bar with frames
// done/total, frames per second and the time left; elsewhere (a farm log), one plain line per
// frame written or skipped; nothing with --quiet. Then one summary line (RenderSummary).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "cli/pipeline/FramePlan.h"

namespace lumivane::cli {

enum class ProgressStyle { kBar, kLines, kNone };

class Progress {
 public:
  // `to_render`: the frames this run renders; `planned`: all frames of the plan, skipped ones too
  // (the total of the "(12/96)" in a line).
  Progress(std::int64_t to_render, std::int64_t planned, ProgressStyle style);
  ~Progress();  // clears the bar
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The style for a run: none when quiet, the bar on a terminal, lines elsewhere.
  static ProgressStyle StyleFor(bool quiet);

  // May be called from several threads.
  void Written(const OutputFrame& frame);
  void Skipped(const OutputFrame& frame);

  double elapsed_seconds() const;

 private:
  void Line(const OutputFrame& frame, const char* what, const char* after);
  void Run();
  void Draw();

  const std::int64_t total_;
  const std::int64_t planned_;
  const ProgressStyle style_;
  const std::chrono::steady_clock::time_point start_;
  std::atomic<std::int64_t> done_{0};
  bool drawn_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread ticker_;
};

// The line after a render: "rendered 96 frames in 12.3 s (7.8 frames/s): a.1001.exr to a.1096.exr,
// 1920x1080, 1.2 GB", with ", 4 skipped (exist)" when frames were skipped.
struct RenderSummary {
  std::int64_t written = 0;
  std::int64_t skipped = 0;
  double seconds = 0;
  std::string first_path, last_path;
  int width = 0, height = 0;
  std::uint64_t bytes = 0;
};
std::string SummaryLine(const RenderSummary& summary);

}  // namespace lumivane::cli
