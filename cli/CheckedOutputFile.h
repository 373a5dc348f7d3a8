// An output file for OpenImageIO's writers in which no failed write goes unnoticed.
//
// The writers do not report a failed write alike: the PNG and OpenEXR writers carry on and return
// success with the file cut short, the TIFF writer reports it only from close(), and libjpeg ends
// the whole process. Handed to a writer as its I/O proxy, this file therefore answers every write
// as done, keeps the first failure, stops writing after it, and Finish() reports it, as well as a
// file that holds fewer bytes on disk than were written.
#pragma once

#include <OpenImageIO/filesystem.h>
#include <cstdint>
#include <mutex>
#include <string>

namespace lumivane::cli {

class CheckedOutputFile final : public OIIO::Filesystem::IOProxy {
 public:
  // Opens `path` for writing, made or emptied. Throws CliError (an output error) when it cannot.
  explicit CheckedOutputFile(const std::string& path);
  ~CheckedOutputFile() override;
  CheckedOutputFile(const CheckedOutputFile&) = delete;
  CheckedOutputFile& operator=(const CheckedOutputFile&) = delete;

  // Not "file": OpenImageIO would then hand the bare stdio handle to libjpeg, around this class.
  const char* proxytype() const override { return "lumivane-checked"; }
  void close() override {}  // the writer's close; the file is closed by Finish()
  bool seek(std::int64_t offset) override;
  std::size_t read(void* buffer, std::size_t size) override;
  std::size_t write(const void* buffer, std::size_t size) override;
  std::size_t pread(void* buffer, std::size_t size, std::int64_t offset) override;
  std::size_t pwrite(const void* buffer, std::size_t size, std::int64_t offset) override;
  std::size_t size() const override;

  // Closes the file. Throws CliError (an output error) naming the first failure: a write, the
  // close, or fewer bytes in the file than were written.
  void Finish();

 private:
  void WriteAt(const void* buffer, std::size_t size, std::int64_t offset);

  std::string path_;
  int fd_ = -1;
  mutable std::mutex mutex_;  // pwrite and pread may come from several threads
  std::int64_t end_ = 0;      // one past the last byte written
  int error_ = 0;             // the first failure's error number
  std::int64_t error_offset_ = 0;
};

}  // namespace lumivane::cli
