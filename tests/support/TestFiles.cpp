/*
 * Gives the command's tests their files and their processes. The image helpers convert between
 * files and a RawImage of floats, keeping stored integer values unscaled and alpha as stored, so a
 * test sees what a file really holds. Two small PNG helpers build a file in memory from chunks
 * with valid checksums. ChildProcess sends a program's output to files in its own ScratchFolder.
 * Wait reaps the child and only then reads those files back, which is also how the one-call Run
 * functions work. Failures to open, read or write a file throw std::runtime_error.
 */
#include "tests/support/TestFiles.h"

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivane::test {
namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart, and the counter does the same
// for several folders within one process.
ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("lumivane-cli-test-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  // Process ids are reused, so a killed run may have left a folder of this name. Clearing it first
  // guarantees an empty start.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

// The error_code overload reports failure without throwing. An exception leaving a destructor
// would end the whole test program.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting lets tests compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The samples must number width x height x channels. For integer types they must already be whole
// and in range, because the conversion from float truncates and does not clamp.
void WriteRawImage(const std::string& path, const RawImage& image, SampleType type, bool straight_alpha) {
  const OIIO::TypeDesc desc = type == SampleType::kUint8    ? OIIO::TypeDesc::UINT8
                              : type == SampleType::kUint16 ? OIIO::TypeDesc::UINT16
                              : type == SampleType::kHalf   ? OIIO::TypeDesc::HALF
                                                            : OIIO::TypeDesc::FLOAT;
  OIIO::ImageSpec spec(image.width, image.height, image.channels, desc);
  // The ImageSpec constructor assigns an alpha channel only from four channels up, so for gray
  // plus alpha it has to be named here.
  if (image.channels == 2) spec.alpha_channel = 1;
  // OpenImageIO takes pixels as premultiplied unless told otherwise, and would divide by alpha
  // when writing a straight format such as PNG.
  if (straight_alpha) spec.attribute("oiio:UnassociatedAlpha", 1);
  auto out = OIIO::ImageOutput::create(path);
  if (!out) throw std::runtime_error("no writer for " + path);
  bool ok = out->open(path, spec);
  // Handing over the file's own integer type avoids scaling. Passed as FLOAT, a sample of 255
  // would count as far above 1.0 and be clamped.
  if (type == SampleType::kUint8) {
    const std::vector<std::uint8_t> bytes(image.samples.begin(), image.samples.end());
    ok = ok && out->write_image(OIIO::TypeDesc::UINT8, bytes.data());
  } else if (type == SampleType::kUint16) {
    const std::vector<std::uint16_t> words(image.samples.begin(), image.samples.end());
    ok = ok && out->write_image(OIIO::TypeDesc::UINT16, words.data());
  } else {
    ok = ok && out->write_image(OIIO::TypeDesc::FLOAT, image.samples.data());
  }
  // Closing can still write buffered data, so its result counts too.
  ok = ok && out->close();
  if (!ok) throw std::runtime_error("cannot write " + path + ": " + out->geterror());
}

RawImage ReadRawImage(const std::string& path) {
  OIIO::ImageSpec config;
  // Asks the reader not to premultiply colour by alpha, so straight samples arrive as stored.
  config.attribute("oiio:UnassociatedAlpha", 1);
  auto in = OIIO::ImageInput::open(path, &config);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + OIIO::geterror());
  const OIIO::ImageSpec& spec = in->spec();
  RawImage image;
  image.width = spec.width;
  image.height = spec.height;
  image.channels = spec.nchannels;
  image.unassociated_attribute = spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 1;
  // Widening the first factor makes the whole product size_t, so a large image does not overflow
  // int.
  const std::size_t count = std::size_t(spec.width) * spec.height * spec.nchannels;
  image.samples.resize(count);
  bool ok = true;
  // Reading in the stored type keeps 255 as 255.0f. A FLOAT read would give 1.0f.
  if (spec.format == OIIO::TypeDesc::UINT8) {
    std::vector<std::uint8_t> bytes(count);
    ok = in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, bytes.data());
    std::copy(bytes.begin(), bytes.end(), image.samples.begin());
  } else if (spec.format == OIIO::TypeDesc::UINT16) {
    std::vector<std::uint16_t> words(count);
    ok = in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, words.data());
    std::copy(words.begin(), words.end(), image.samples.begin());
  } else {
    ok = in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, image.samples.data());
  }
  if (!ok) throw std::runtime_error("cannot read " + path + ": " + in->geterror());
  return image;
}

namespace {

// The CRC-32 that PNG uses, one bit at a time. 0u - (crc & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers high byte first: 640 (0x280) becomes 00 00 02 80.
std::string BigEndian(std::uint32_t v) {
  return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// The length counts the data alone, while the checksum covers type and data. An empty chunk such
// as IEND still carries a checksum.
std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

}  // namespace

std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  // 8 bits per channel, RGBA, deflate, no filter method variant, no interlace.
  const std::string header = BigEndian(width) + BigEndian(height) + std::string{8, 6, 0, 0, 0};
  // The reader stops at the first data chunk, so its contents never matter.
  return signature + Chunk("IHDR", header) + Chunk("IDAT", std::string(16, '\0')) + Chunk("IEND", "");
}

ChildProcess::ChildProcess(const std::string& program_name, const std::vector<std::string>& args) {
  out_path_ = capture_.File("stdout.txt");
  err_path_ = capture_.File("stderr.txt");
  // Everything the child needs is prepared before fork: it only redirects and execs.
  std::string program = program_name;
  // execvp wants writable char pointers. They are taken once the copies are complete, since
  // growing the vector could move the strings.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // O_CLOEXEC closes these descriptors at exec. The duplicates dup2 makes on stdout and stderr do
  // not inherit the flag and stay open.
  const int out_fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot create the capture files");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(126);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
}

// Runs before the capture folder member is destroyed, so the child is gone when its files are
// removed. SIGKILL cannot be caught or ignored.
ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

void ChildProcess::Signal(int signal_number) {
  // After Wait the id is -1, and kill with -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, signal_number);
}

// A second call finds no child and returns the default result, with exit code -1.
RunResult ChildProcess::Wait() {
  RunResult result;
  if (pid_ <= 0) return result;
  int status = 0;
  waitpid(pid_, &status, 0);
  // A reaped id may be given to another process, so it is dropped at once to keep Signal and the
  // destructor from using it.
  pid_ = -1;
  // A child ended by SIGTERM (15) gives 143.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadBytes(out_path_);
  result.err = ReadBytes(err_path_);
  return result;
}

LumivaneProcess::LumivaneProcess(const std::vector<std::string>& args) : ChildProcess(LUMIVANE_EXECUTABLE, args) {}

// The temporary lives to the end of the full expression, so the output is copied out before its
// folder is deleted.
RunResult RunLumivane(const std::vector<std::string>& args) { return LumivaneProcess(args).Wait(); }

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return ChildProcess(program, args).Wait();
}

}  // namespace lumivane::test
