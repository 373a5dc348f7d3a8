#include "cli/AtomicOutput.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "cli/CliError.h"
#include "cli/FileErrors.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

namespace fs = std::filesystem;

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

// Temporary files are named ".<name>.lumivane-XXXXXX<extension>" (the extension kept for writers
// that choose a format by it). A name too long for the folder is shortened, at a character
// boundary, until the temporary name fits as well as the final one does.
constexpr std::string_view kTempMarker = ".lumivane-";
constexpr std::size_t kTempRandomChars = 6;  // mkstemps' XXXXXX

struct TempNaming {
  std::string prefix;     // ".<name, shortened>.lumivane-"
  std::string extension;  // the target's, or empty when even it does not fit
};

std::size_t LongestNameIn(const fs::path& folder) {
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

std::string ShortenedUtf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;  // not inside a character
  text.resize(bytes);
  return text;
}

TempNaming TempNamingFor(const fs::path& target) {
  const std::size_t longest = LongestNameIn(FolderOf(target));
  TempNaming naming;
  naming.extension = target.extension().string();
  const std::size_t fixed = 1 + kTempMarker.size() + kTempRandomChars;
  if (fixed + naming.extension.size() > longest) naming.extension.clear();
  const std::size_t room = longest - fixed - naming.extension.size();
  naming.prefix = "." + ShortenedUtf8(target.filename().string(), room) + std::string(kTempMarker);
  return naming;
}

bool IsTempName(const std::string& name, const TempNaming& naming) {
  if (name.size() != naming.prefix.size() + kTempRandomChars + naming.extension.size()) return false;
  if (name.compare(0, naming.prefix.size(), naming.prefix) != 0) return false;
  if (name.compare(name.size() - naming.extension.size(), naming.extension.size(), naming.extension) != 0) return false;
  for (std::size_t i = naming.prefix.size(); i < naming.prefix.size() + kTempRandomChars; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::string CannotWrite(const fs::path& target) { return "cannot write " + Quoted(target.string()) + ": "; }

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

// A new, empty temporary file next to the target, known to the signal handler until it is renamed
// or removed; removed when this object goes unless Renamed(). It stays open and locked while it
// lives: the lock (released by the system however the process ends) tells a later run whether
// the file's writer is still alive.
class TempFile {
 public:
  explicit TempFile(const fs::path& target) {
    const TempNaming naming = TempNamingFor(target);
    const std::string name =
        (FolderOf(target) / (naming.prefix + std::string(kTempRandomChars, 'X') + naming.extension)).string();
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
    fd_ = mkostemps(buffer, static_cast<int>(naming.extension.size()), O_CLOEXEC);
    const int error = errno;
    if (fd_ < 0) {
      ReleaseSlot();
      const std::string folder = FolderOf(target).string();
      if (error == EACCES || error == EPERM) {
        throw CliError(ErrorKind::kOutput, CannotWrite(target) + "the folder " + Quoted(folder) +
                                               " does not let new files be made (" + std::strerror(error) + ")");
      }
      throw CliError(ErrorKind::kOutput,
                     CannotWrite(target) + "cannot make a file in " + Quoted(folder) + ": " + DescribeFileError(error));
    }
    if (slot_ >= 0) g_temp_slots[slot_].state.store(kCreated);
    path_ = buffer;
    flock(fd_, LOCK_EX | LOCK_NB);
    fchmod(fd_, NewFileMode(target));
  }
  ~TempFile() {
    if (!renamed_) unlink(path_.c_str());
    ReleaseSlot();
    if (fd_ >= 0) ::close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  void Renamed() {
    renamed_ = true;
    ReleaseSlot();
  }

  // Flushes the file's data to the disk. Throws CliError naming `target` when the system cannot.
  void Sync(const fs::path& target) const {
    if (fsync(fd_) != 0) {
      throw CliError(ErrorKind::kOutput,
                     CannotWrite(target) + "it could not be flushed to the disk: " + DescribeFileError(errno));
    }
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
  int fd_ = -1;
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

// The run's start: temporary files of ours older than this, whose writer no longer holds their
// lock, were left by a run that was killed. Read from the coarse clock that stamps files: the
// precise clock runs ahead of it by up to a tick, so a file made just after the start would
// otherwise look older than the run.
const struct timespec kRunStart = [] {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}();

// File systems stamp files from a coarse clock that may lag the run's clock by a few milliseconds,
// so a file made just after the start can look older: only a file at least two seconds older than
// the run counts as an earlier run's.
constexpr time_t kClockSlackSeconds = 2;

bool OlderThanTheRun(const struct stat& file) { return file.st_mtim.tv_sec < kRunStart.tv_sec - kClockSlackSeconds; }

// Removes the temporary files an earlier, killed run left for `target`, and says so. Each folder
// is listed once per run (a sequence writes many files to one folder).
void RemoveStaleTemps(const fs::path& target) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::string>> candidates_by_folder;  // names holding our marker
  const fs::path folder = FolderOf(target);
  const TempNaming naming = TempNamingFor(target);
  std::vector<std::string> stale;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    auto [entry, listed_now] = candidates_by_folder.try_emplace(folder.string());
    if (listed_now) {
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find(kTempMarker) != std::string::npos) entry->second.push_back(name);
      }
    }
    std::vector<std::string>& names = entry->second;
    for (auto it = names.begin(); it != names.end();) {
      if (IsTempName(*it, naming)) {
        stale.push_back(*it);
        it = names.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const std::string& name : stale) {
    const fs::path path = folder / name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat file {};
    // Only a regular file of the earlier run whose writer is gone: a live writer holds the lock.
    if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && OlderThanTheRun(file) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        unlink(path.c_str()) == 0) {
      std::fprintf(stderr, "lumivane: removed '%s', a temporary file that an interrupted earlier run left behind\n",
                   path.c_str());
    }
    ::close(fd);
  }
}

// An existing output that the user protected, or that is not a file, is never replaced.
void CheckReplaceable(const fs::path& target) {
  struct stat existing {};
  if (lstat(target.c_str(), &existing) != 0) return;
  if (S_ISLNK(existing.st_mode)) return;  // the link itself is replaced, as before
  if (S_ISDIR(existing.st_mode))
    throw CliError(ErrorKind::kOutput, "output " + Quoted(target.string()) + " is a folder, not a file");
  if (!S_ISREG(existing.st_mode)) {
    throw CliError(ErrorKind::kOutput,
                   "output " + Quoted(target.string()) + " exists and is not a regular file; it is left as it is");
  }
  if ((existing.st_mode & 0222) == 0) {
    throw CliError(ErrorKind::kOutput, "output " + Quoted(target.string()) +
                                           " is read-only; it is left as it is (make it writable to replace it)");
  }
}

void SyncFolder(const fs::path& target) {
  const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int synced = fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all (EINVAL): nothing is lost by that.
  if (synced != 0 && error != EINVAL) {
    throw CliError(ErrorKind::kOutput,
                   CannotWrite(target) +
                       "it is in place, but its folder could not be flushed to the disk: " + DescribeFileError(error));
  }
}

// The message with every mention of the hidden temporary file replaced by the user's path.
std::string NamingTheTarget(std::string message, const std::string& temp, const std::string& target) {
  for (std::size_t at = message.find(temp); at != std::string::npos; at = message.find(temp, at + target.size())) {
    message.replace(at, temp.size(), target);
  }
  return message;
}

}  // namespace

void CheckOutputWritable(const std::string& path) {
  const fs::path target(path);
  if (target.filename().empty())
    throw CliError(ErrorKind::kOutput, "output " + Quoted(path) + " names a folder, not a file");
  std::error_code error;
  if (fs::is_directory(target, error))
    throw CliError(ErrorKind::kOutput, "output " + Quoted(path) + " is a folder, not a file");
  const fs::path folder = FolderOf(target);
  if (!fs::exists(folder, error))
    throw CliError(ErrorKind::kOutput,
                   "cannot write " + Quoted(path) + ": the folder " + Quoted(folder.string()) + " does not exist");
  if (!fs::is_directory(folder, error))
    throw CliError(ErrorKind::kOutput,
                   "cannot write " + Quoted(path) + ": " + Quoted(folder.string()) + " is not a folder");
  CheckReplaceable(target);
  // The one sure test is to make a file there.
  const TempFile probe(target);
}

void WriteAtomically(const std::string& path, const std::function<void(const std::string& temp_path)>& write) {
  InstallSignalCleanup();
  const fs::path target(path);
  RemoveStaleTemps(target);
  CheckReplaceable(target);
  TempFile temp(target);
  try {
    write(temp.path());
    temp.Sync(target);
    if (std::rename(temp.path().c_str(), path.c_str()) != 0) {
      throw CliError(ErrorKind::kOutput, CannotWrite(target) + "the finished file could not be put in its place: " +
                                             DescribeFileError(errno));
    }
  } catch (const CliError& error) {
    std::string message = NamingTheTarget(error.what(), temp.path(), path);
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) message += "; the existing " + Quoted(path) + " is unchanged";
    throw CliError(error.kind(), message);
  }
  temp.Renamed();
  SyncFolder(target);
}

}  // namespace lumivane::cli
