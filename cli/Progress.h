// A progress bar on stderr: for frame ranges at once, for a single frame once it has taken longer
// than a moment. Silent when disabled (--quiet, or stderr is not a terminal).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace lumivane::cli {

class Progress {
 public:
  Progress(std::int64_t total_frames, bool enabled);
  ~Progress();  // clears the bar
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void FrameDone();

  // True when stderr is a terminal.
  static bool StderrIsTerminal();

 private:
  void Run();
  void Draw();

  const std::int64_t total_;
  const bool enabled_;
  const std::chrono::steady_clock::time_point start_;
  std::atomic<std::int64_t> done_{0};
  bool drawn_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread ticker_;
};

}  // namespace lumivane::cli
