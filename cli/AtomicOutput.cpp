#include "cli/AtomicOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

// The temporary files of the writes in progress, for the signal handler. Several frames are
// written at once, each holding a slot from just before its temporary file is created until it
// is renamed or removed. The handler marks the process as dying, waits for files being created
// to exist, and removes every one; a write that starts creating after that does not create.
constexpr int kTempSlots = 64;
enum SlotState : int { kFree, kCreating, kCreated };
struct TempSlot {
  char path[4096];
  std::atomic<int> state{kFree};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
TempSlot g_temp_slots[kTempSlots];
std::atomic<bool> g_dying{false};
std::mutex g_slots_mutex;
bool g_slot_taken[kTempSlots] = {};

extern "C" void RemoveTempAndReraise(int signal_number) {
  g_dying.store(true);
  for (TempSlot& slot : g_temp_slots) {
    // A file being created on another thread exists within moments; on this thread, never.
    for (int wait = 0; wait < 50 && slot.state.load() == kCreating; ++wait) {
      const timespec millisecond{0, 1'000'000};
      nanosleep(&millisecond, nullptr);
    }
    if (slot.state.load() != kFree) unlink(slot.path);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A new, empty temporary file next to the target (".<name>.tmp-XXXXXX<extension>"), known to the
// signal handler until it is renamed or removed; removed when this object goes unless Renamed().
class TempFile {
 public:
  explicit TempFile(const fs::path& target) {
    const std::string extension = target.extension().string();
    const std::string name =
        (FolderOf(target) / ("." + target.filename().string() + ".tmp-XXXXXX" + extension)).string();
    std::vector<char> local;
    char* buffer = nullptr;
    if (name.size() < sizeof(TempSlot::path)) slot_ = ClaimSlot();
    if (slot_ >= 0) {
      buffer = g_temp_slots[slot_].path;
      std::memcpy(buffer, name.c_str(), name.size() + 1);
      g_temp_slots[slot_].state.store(kCreating);
      // Dying already: the handler may have passed this slot; the process ends in a moment.
      while (g_dying.load()) pause();
    } else {
      local.assign(name.begin(), name.end());
      local.push_back('\0');
      buffer = local.data();
    }
    const int fd = mkstemps(buffer, static_cast<int>(extension.size()));
    const int error = errno;
    if (fd < 0) {
      ReleaseSlot();
      throw CliError(ErrorKind::kOutput, "cannot write '" + target.string() + "': cannot create a file in '" +
                                             FolderOf(target).string() + "': " + SystemError(error));
    }
    if (slot_ >= 0) g_temp_slots[slot_].state.store(kCreated);
    path_ = buffer;
    fchmod(fd, NewFileMode(target));
    close(fd);
  }
  ~TempFile() {
    if (!renamed_) unlink(path_.c_str());
    ReleaseSlot();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  void Renamed() {
    renamed_ = true;
    ReleaseSlot();
  }

 private:
  // Without a free slot the file is still removed on every ordinary path, only not by the handler.
  static int ClaimSlot() {
    std::lock_guard lock(g_slots_mutex);
    for (int i = 0; i < kTempSlots; ++i) {
      if (g_slot_taken[i]) continue;
      g_slot_taken[i] = true;
      return i;
    }
    return -1;
  }
  void ReleaseSlot() {
    if (slot_ < 0) return;
    g_temp_slots[slot_].state.store(kFree);
    std::lock_guard lock(g_slots_mutex);
    g_slot_taken[slot_] = false;
    slot_ = -1;
  }

  int slot_ = -1;
  std::string path_;
  bool renamed_ = false;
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
  const TempFile probe(target);
}

void WriteAtomically(const std::string& path, const std::function<void(const std::string& temp_path)>& write) {
  InstallSignalCleanup();
  TempFile temp{fs::path(path)};
  write(temp.path());
  SyncFile(temp.path());
  if (std::rename(temp.path().c_str(), path.c_str()) != 0) {
    throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': " + SystemError(errno));
  }
  temp.Renamed();
  SyncFile(FolderOf(fs::path(path)).string());
}

}  // namespace lumivane::cli
