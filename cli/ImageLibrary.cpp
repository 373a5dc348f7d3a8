#include "cli/ImageLibrary.h"

#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/CliError.h"
#include "cli/ImageLimits.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {

// OpenEXR keeps two chunk buffers (and a compressor) per thread of its pool, several megabytes
// each for a wide float frame, on top of the frame in memory; by default the pool has a thread per
// core. Eight threads keep nearly all of the speed with that memory bounded on any machine. A
// smaller pool asked for through OpenImageIO's options is kept.
constexpr int kMaxExrThreads = 8;

void LimitExrThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    int threads = 0;
    OIIO::getattribute("exr_threads", threads);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (threads == 0) threads = cores > 0 ? cores : kMaxExrThreads;
    if (threads > kMaxExrThreads) OIIO::attribute("exr_threads", kMaxExrThreads);
    // OpenImageIO 2.4 decompresses a TIFF's strips in parallel and, when the file is cut short,
    // inflates strips it could not read (a crash inside zlib); one strip at a time, a short
    // strip is an error.
    OIIO::attribute("tiff:multithread", 0);
  });
}

std::string LibraryError(std::string message) {
  message = message.substr(0, message.find('\n'));
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message.empty() ? "not an image file that can be read" : message;
}

namespace {

std::string NotAFileKind(const std::filesystem::file_status& status) {
  switch (status.type()) {
    case std::filesystem::file_type::character:
      return "a character device";
    case std::filesystem::file_type::block:
      return "a block device";
    case std::filesystem::file_type::fifo:
      return "a pipe (FIFO)";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

}  // namespace

std::unique_ptr<OIIO::ImageInput> OpenImageInput(const std::string& path) {
  LimitExrThreads();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw CliError(ErrorKind::kInput, "input " + Quoted(path) + " does not exist");
  if (std::filesystem::is_directory(status))
    throw CliError(ErrorKind::kInput, "input " + Quoted(path) + " is a folder, not an image file");
  // A device or a pipe would be read without end (/dev/zero, /dev/urandom, a FIFO nobody writes).
  if (!std::filesystem::is_regular_file(status)) {
    throw CliError(ErrorKind::kInput, "input " + Quoted(path) + " is " + NotAFileKind(status) + ", not an image file");
  }

  // Keep straight alpha as the file stores it: the library would otherwise premultiply PNG and TIFF.
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path, &config);
  if (!input)
    throw CliError(ErrorKind::kInput, "cannot read input " + Quoted(path) + ": " + LibraryError(OIIO::geterror()));

  const OIIO::ImageSpec& spec = input->spec();
  const std::string what = "input " + Quoted(path);
  if (spec.deep) throw CliError(ErrorKind::kInput, what + ": deep images are not supported");
  if (spec.depth > 1) throw CliError(ErrorKind::kInput, what + ": volume images are not supported");
  if (spec.nchannels < 1) throw CliError(ErrorKind::kInput, what + ": the image has no channels");
  CheckImageSize(spec.width, spec.height, what.c_str());
  return input;
}

}  // namespace lumivane::cli
