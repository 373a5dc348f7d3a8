// Helpers of the command's tests: a scratch folder, file bytes, raw image files written and read
// straight through OpenImageIO (not through the code under test), and running the executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivane::test {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Samples in file order (R, G, B[, A]) and the file's sample type.
enum class SampleType { kUint8, kUint16, kHalf, kFloat };
struct RawImage {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<float> samples;  // integer samples hold their integer values (0..255, 0..65535)
  bool unassociated_attribute = false;
};

// Writes exactly the given samples (marking alpha as straight when `straight_alpha`).
void WriteRawImage(const std::string& path, const RawImage& image, SampleType type, bool straight_alpha);
// Reads the samples as stored: integer files give their integer values, float files their floats.
RawImage ReadRawImage(const std::string& path);

// A PNG whose header declares the given size (its pixel data is a stub).
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs the built lumivane executable with the arguments (no shell interpretation of them).
RunResult RunLumivane(const std::vector<std::string>& args);
// Runs a program (found on PATH unless the name holds a '/') the same way; exit code 127 when it
// cannot be started.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A program started in the background with its output captured; killed and reaped at the end if
// it is still running.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  void Signal(int signal_number);
  // Waits for the exit (a death by signal N gives 128 + N).
  RunResult Wait();

 private:
  ScratchFolder capture_;
  std::string out_path_, err_path_;
  int pid_ = -1;
};

// The built lumivane executable as a child process.
class LumivaneProcess : public ChildProcess {
 public:
  explicit LumivaneProcess(const std::vector<std::string>& args);
};

}  // namespace lumivane::test
