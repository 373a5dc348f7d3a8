/*
 * Reports a running render on stderr and words the summary line that follows it. In bar style a
 * ticker thread redraws one terminal line from an atomic count that Written raises; in line style
 * the calling thread prints each frame itself. One mutex guards the stop flag and keeps drawing
 * and printing apart. The destructor stops and joins the ticker before it clears the bar, so text
 * printed after it starts on an empty line.
 */
#include "cli/Progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr auto kMoment = std::chrono::milliseconds(700);
constexpr auto kRefresh = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// Rounds to the nearest second and never carries minutes into hours: 3725.4 s gives "62:05".
std::string Clock(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Units step by 1000, not 1024, and stop at TB: 1234567 bytes is divided twice and gives "1.2 MB".
std::string Bytes(std::uint64_t bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  return unit == 0 ? std::to_string(bytes) + " bytes" : Fixed(value, 1) + " " + units[unit];
}

}  // namespace

ProgressStyle Progress::StyleFor(bool quiet) {
  if (quiet) return ProgressStyle::kNone;
  // The descriptor is asked, not the stdio stream, because LibraryMessages may have replaced
  // `stderr` with a stream that has no descriptor.
  return isatty(STDERR_FILENO) == 1 ? ProgressStyle::kBar : ProgressStyle::kLines;
}

Progress::Progress(std::int64_t to_render, std::int64_t planned, ProgressStyle style)
    : total_(to_render), planned_(planned), style_(style), start_(std::chrono::steady_clock::now()) {
  // Started in the constructor's body, when the mutex, the condition variable and the flags that
  // Run uses are already constructed.
  if (style_ == ProgressStyle::kBar) ticker_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (style_ != ProgressStyle::kBar) return;
  {
    // Setting the flag under the mutex keeps Run from testing it, missing the notification and
    // then sleeping out its whole wait.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  // After the join no other thread touches `drawn_`, so it is read without the lock.
  if (drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

double Progress::elapsed_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Line(const OutputFrame& frame, const char* what, const char* after) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(stderr, "frame %lld (%lld/%lld) %s %s%s\n", static_cast<long long>(frame.number),
               static_cast<long long>(frame.position), static_cast<long long>(planned_), what, frame.path.c_str(),
               after);
  std::fflush(stderr);
}

void Progress::Written(const OutputFrame& frame) {
  // Relaxed order is enough: the count stands alone and publishes no other data.
  done_.fetch_add(1, std::memory_order_relaxed);
  if (style_ == ProgressStyle::kLines) Line(frame, "written", "");
  wake_.notify_all();
}

// Skipped frames stay out of `done_`, since `total_` counts only the frames to render.
void Progress::Skipped(const OutputFrame& frame) {
  if (style_ == ProgressStyle::kLines) Line(frame, "skipped", " (exists)");
}

void Progress::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A single frame shows nothing unless it takes a while.
  if (total_ <= 1 && wake_.wait_for(lock, kMoment, [this] { return stop_; })) return;
  while (!stop_) {
    Draw();
    // The wait releases the mutex, which Draw needs held. Its predicate looks only at `stop_`, so
    // the redraw pace does not follow the rate of finished frames.
    wake_.wait_for(lock, kRefresh, [this] { return stop_; });
  }
}

void Progress::Draw() {
  const std::int64_t done = done_.load(std::memory_order_relaxed);
  const double elapsed = elapsed_seconds();
  std::string line;
  if (total_ <= 1) {
    static const char kSpinner[] = "|/-\\";
    line = std::string("rendering ") + kSpinner[static_cast<int>(elapsed * 8) % 4] + "  " + Clock(elapsed);
  } else {
    // Integer division rounds down, so the bar is full only when the last frame is done: 12 of 96
    // frames fill 30 * 12 / 96 = 3 cells.
    const int filled = static_cast<int>(kBarWidth * done / total_);
    line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " + std::to_string(done) + "/" +
           std::to_string(total_) + " frames  " + Clock(elapsed);
    if (done > 0 && elapsed > 0) line += "  " + Fixed(static_cast<double>(done) / elapsed, 1) + " frames/s";
    // Assumes the remaining frames take the average time so far: 20 of 96 frames in 10 s leave 76
    // * 0.5 = 38 s, shown as "0:38".
    if (done > 0 && done < total_)
      line += "  " + Clock(elapsed / static_cast<double>(done) * static_cast<double>(total_ - done)) + " left";
  }
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

std::string SummaryLine(const RenderSummary& s) {
  std::string line = "rendered " + std::to_string(s.written) + (s.written == 1 ? " frame" : " frames") + " in " +
                     Fixed(s.seconds, s.seconds < 10 ? 2 : 1) + " s";
  if (s.written > 1 && s.seconds > 0)
    line += " (" + Fixed(static_cast<double>(s.written) / s.seconds, 1) + " frames/s)";
  if (s.skipped > 0) line += ", " + std::to_string(s.skipped) + " skipped (exist)";
  // With nothing written there are no paths or size to tell, and the line ends after the skipped
  // count.
  if (s.written > 0) {
    line += ": " + s.first_path;
    if (s.written > 1) line += " to " + s.last_path;
    line += ", " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", " + Bytes(s.bytes);
  }
  return line;
}

}  // namespace lumivane::cli
