#include "cli/AtomicOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "cli/CliError.h"

namespace lumivane::cli {
namespace {

namespace fs = std::filesystem;

std::string SystemError(int error) { return std::strerror(error); }

fs::path FolderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The temporary files of the writes in progress, for the signal handler. Several frames are
// written at once; each write holds a slot from the start of its temporary file to its rename.
// Slots are claimed under a mutex, and the handler reads only the flags and paths.
constexpr int kTempSlots = 64;
struct TempSlot {
  char path[4096];
  std::atomic<bool> active{false};  // lock-free, so the handler may read it
};
static_assert(std::atomic<bool>::is_always_lock_free);
TempSlot g_temp_slots[kTempSlots];
std::mutex g_slots_mutex;
bool g_slot_taken[kTempSlots] = {};

extern "C" void RemoveTempAndReraise(int signal_number) {
  for (TempSlot& slot : g_temp_slots) {
    if (slot.active.load(std::memory_order_acquire)) unlink(slot.path);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Holds a slot naming `temp` for the life of the object (none when all are taken or the path is
// too long: the file is then only removed on the ordinary paths).
class TempRegistration {
 public:
  explicit TempRegistration(const std::string& temp) {
    if (temp.size() >= sizeof(TempSlot::path)) return;
    std::lock_guard lock(g_slots_mutex);
    for (int i = 0; i < kTempSlots; ++i) {
      if (g_slot_taken[i]) continue;
      g_slot_taken[i] = true;
      slot_ = i;
      std::memcpy(g_temp_slots[i].path, temp.c_str(), temp.size() + 1);
      g_temp_slots[i].active.store(true, std::memory_order_release);
      return;
    }
  }
  ~TempRegistration() { Release(); }
  TempRegistration(const TempRegistration&) = delete;
  TempRegistration& operator=(const TempRegistration&) = delete;
  void Release() {
    if (slot_ < 0) return;
    std::lock_guard lock(g_slots_mutex);
    g_temp_slots[slot_].active.store(false, std::memory_order_release);
    g_slot_taken[slot_] = false;
    slot_ = -1;
  }

 private:
  int slot_ = -1;
};

void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      action.sa_handler = RemoveTempAndReraise;
      sigemptyset(&action.sa_mask);
      struct sigaction previous {};
      // Leave signals that were ignored when we started ignored (e.g. under nohup).
      if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
      sigaction(signal_number, &action, nullptr);
    }
  });
}

mode_t NewFileMode(const fs::path& target) {
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  static const mode_t umask_bits = [] {
    const mode_t bits = umask(0);
    umask(bits);
    return bits;
  }();
  return 0666 & ~umask_bits;
}

// A new, empty file next to the target: ".<name>.tmp-XXXXXX<extension>".
std::string CreateTempFile(const fs::path& target) {
  const std::string extension = target.extension().string();
  const std::string name = (FolderOf(target) / ("." + target.filename().string() + ".tmp-XXXXXX" + extension)).string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    throw CliError(ErrorKind::kOutput, "cannot write '" + target.string() + "': cannot create a file in '" + FolderOf(target).string() +
                   "': " + SystemError(errno));
  }
  fchmod(fd, NewFileMode(target));
  close(fd);
  return std::string(buffer.data());
}

void SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void CheckOutputWritable(const std::string& path) {
  const fs::path target(path);
  if (target.filename().empty()) throw CliError(ErrorKind::kOutput, "output '" + path + "' names a folder, not a file");
  std::error_code error;
  if (fs::is_directory(target, error)) throw CliError(ErrorKind::kOutput, "output '" + path + "' is a folder, not a file");
  const fs::path folder = FolderOf(target);
  if (!fs::exists(folder, error)) throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': the folder '" + folder.string() + "' does not exist");
  if (!fs::is_directory(folder, error)) throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': '" + folder.string() + "' is not a folder");
  // The one sure test is to make a file there.
  const std::string probe = CreateTempFile(target);
  unlink(probe.c_str());
}

void WriteAtomically(const std::string& path, const std::function<void(const std::string& temp_path)>& write) {
  InstallSignalCleanup();
  const std::string temp = CreateTempFile(path);
  TempRegistration registration(temp);
  try {
    write(temp);
    SyncFile(temp);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': " + SystemError(errno));
    }
  } catch (...) {
    unlink(temp.c_str());
    throw;
  }
  registration.Release();
  SyncFile(FolderOf(fs::path(path)).string());
}

}  // namespace lumivane::cli
