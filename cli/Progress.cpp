#include "cli/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace lumivane::cli {
namespace {

constexpr auto kMoment = std::chrono::milliseconds(700);
constexpr auto kRefresh = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

std::string Clock(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

bool Progress::StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::int64_t total_frames, bool enabled)
    : total_(total_frames), enabled_(enabled), start_(std::chrono::steady_clock::now()) {
  if (enabled_) ticker_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (!enabled_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  if (drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

void Progress::FrameDone() {
  done_.fetch_add(1, std::memory_order_relaxed);
  wake_.notify_all();
}

void Progress::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A single frame shows nothing unless it takes a while.
  if (total_ <= 1 && wake_.wait_for(lock, kMoment, [this] { return stop_; })) return;
  while (!stop_) {
    Draw();
    wake_.wait_for(lock, kRefresh, [this] { return stop_; });
  }
}

void Progress::Draw() {
  const std::int64_t done = done_.load(std::memory_order_relaxed);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string line;
  if (total_ <= 1) {
    static const char kSpinner[] = "|/-\\";
    line = std::string("rendering ") + kSpinner[static_cast<int>(elapsed * 8) % 4] + "  " + Clock(elapsed);
  } else {
    const int filled = static_cast<int>(kBarWidth * done / total_);
    line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " + std::to_string(done) + "/" +
           std::to_string(total_) + " frames  " + Clock(elapsed);
    if (done > 0 && done < total_) line += "  " + Clock(elapsed / done * (total_ - done)) + " left";
  }
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace lumivane::cli
