/*
 * Writes a file through a POSIX descriptor and remembers the first failure instead of returning
 * it. Both write() and pwrite() go through WriteAt(), which records under the mutex the furthest
 * end asked for and the first error. Finish() then checks that record against the file on disk,
 * closes the descriptor and throws if anything went wrong. It has to come after the last read or
 * write, because it gives up the descriptor.
 */
#include "cli/CheckedOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliError.h"
#include "cli/FileErrors.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {

// Opened for reading as well as writing, since read() and pread() serve from the same descriptor.
CheckedOutputFile::CheckedOutputFile(const std::string& path)
    : IOProxy(path, IOProxy::Write),
      path_(path),
      fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0) throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path_) + ": " + DescribeFileError(errno));
}

CheckedOutputFile::~CheckedOutputFile() {
  // Still open here when Finish() was not called, or when it threw for a recorded write error
  // before reaching its close.
  if (fd_ >= 0) ::close(fd_);
}

bool CheckedOutputFile::seek(std::int64_t offset) {
  if (offset < 0) return false;
  m_pos = offset;
  return true;
}

std::size_t CheckedOutputFile::read(void* buffer, std::size_t size) {
  const std::size_t got = pread(buffer, size, m_pos);
  m_pos += static_cast<std::int64_t>(got);
  return got;
}

std::size_t CheckedOutputFile::write(const void* buffer, std::size_t size) {
  WriteAt(buffer, size, m_pos);
  m_pos += static_cast<std::int64_t>(size);
  return size;
}

std::size_t CheckedOutputFile::pread(void* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(fd_, static_cast<char*>(buffer) + done, size - done, offset + static_cast<std::int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // End of file or a read error: the caller sees a short count, and error_ is left alone.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t CheckedOutputFile::pwrite(const void* buffer, std::size_t size, std::int64_t offset) {
  WriteAt(buffer, size, offset);
  return size;
}

std::size_t CheckedOutputFile::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(end_);
}

void CheckedOutputFile::WriteAt(const void* buffer, std::size_t size, std::int64_t offset) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Grows even after a failure, so that size() answers as if the write had landed: 100 bytes at
    // offset 50 make it at least 150.
    end_ = std::max(end_, offset + static_cast<std::int64_t>(size));
    if (error_ != 0) return;  // the file is lost already: spare the disk the rest
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote =
        ::pwrite(fd_, static_cast<const char*>(buffer) + done, size - done, offset + static_cast<std::int64_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : ENOSPC;  // no progress and no error: the device took nothing
      const std::lock_guard<std::mutex> lock(mutex_);
      // The lock is not held during the disk write, so another thread may have recorded its
      // failure first; that one stays.
      if (error_ == 0) {
        error_ = error;
        error_offset_ = offset + static_cast<std::int64_t>(done);
      }
      return;
    }
    done += static_cast<std::size_t>(wrote);
  }
}

void CheckedOutputFile::Finish() {
  const std::string what = "cannot write " + Quoted(path_) + ": ";
  const std::lock_guard<std::mutex> lock(mutex_);  // the writer's threads may have written last
  if (error_ != 0) {
    throw CliError(ErrorKind::kOutput, what + DescribeFileError(error_) + " after " + std::to_string(error_offset_) +
                                           " of " + std::to_string(end_) + " bytes");
  }
  struct stat written {};
  const bool measured = fstat(fd_, &written) == 0;
  // Saved now because close() may overwrite errno.
  const int fstat_error = errno;
  const int closed = ::close(fd_);
  const int close_error = errno;
  // Cleared before the throws below, or the destructor would close the same descriptor number a
  // second time.
  fd_ = -1;
  if (!measured) throw CliError(ErrorKind::kOutput, what + DescribeFileError(fstat_error));
  if (closed != 0) throw CliError(ErrorKind::kOutput, what + DescribeFileError(close_error));
  if (written.st_size != end_) {
    throw CliError(ErrorKind::kOutput, what + "the file holds " + std::to_string(written.st_size) + " bytes of the " +
                                           std::to_string(end_) + " written");
  }
}

}  // namespace lumivane::cli
