#include "cli/LibraryMessages.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <string_view>
#include <unistd.h>

#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

thread_local std::string* t_kept = nullptr;  // the capture in force on this thread

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote <= 0) return;  // stderr gone: nothing better to do with a message
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

ssize_t RoutedWrite(void*, const char* data, std::size_t size) {
  if (t_kept != nullptr) {
    t_kept->append(data, size);
  } else {
    WriteAll(STDERR_FILENO, data, size);
  }
  return static_cast<ssize_t>(size);
}

void RouteStderr() {
  static std::once_flag once;
  std::call_once(once, [] {
    cookie_io_functions_t functions{};
    functions.write = RoutedWrite;
    FILE* routed = fopencookie(nullptr, "w", functions);
    if (routed == nullptr) return;  // the libraries' lines then reach the terminal as before
    setvbuf(routed, nullptr, _IONBF, 0);
    std::fflush(stderr);
    stderr = routed;
  });
}

// "libpng warning: iCCP: known incorrect sRGB profile" -> "iCCP: known incorrect sRGB profile"
std::string_view WithoutLibraryName(std::string_view line) {
  for (std::string_view prefix : {"libpng warning: ", "libpng error: "}) {
    if (line.substr(0, prefix.size()) == prefix) return line.substr(prefix.size());
  }
  return line;
}

}  // namespace

LibraryMessages::LibraryMessages(std::string file)
    : file_(std::move(file)), outer_(t_kept), exceptions_at_start_(std::uncaught_exceptions()) {
  RouteStderr();
  t_kept = &kept_;
}

LibraryMessages::~LibraryMessages() {
  t_kept = outer_;
  if (outer_ != nullptr) {
    outer_->append(kept_);  // the enclosing capture tells them
    return;
  }
  if (std::uncaught_exceptions() > exceptions_at_start_) return;
  std::set<std::string_view> said;  // a warning repeated for each row is told once
  std::string warnings;
  std::size_t begin = 0;
  while (begin < kept_.size()) {
    std::size_t end = kept_.find('\n', begin);
    if (end == std::string::npos) end = kept_.size();
    const std::string_view line = WithoutLibraryName(std::string_view(kept_).substr(begin, end - begin));
    if (!line.empty() && said.insert(line).second) {
      warnings += "lumivane: warning: " + Quoted(file_) + ": " + std::string(line) + "\n";
    }
    begin = end + 1;
  }
  WriteAll(STDERR_FILENO, warnings.data(), warnings.size());
}

}  // namespace lumivane::cli
