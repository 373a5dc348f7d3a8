#include "cli/ImageFiles.h"

#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "cli/ChannelConversion.h"
#include "cli/CheckedOutputFile.h"
#include "cli/CliError.h"
#include "cli/FileErrors.h"
#include "cli/ImageLimits.h"
#include "cli/LibraryMessages.h"
#include "cli/NonFinitePixels.h"

namespace lumivane::cli {
namespace {

using standalone::HostWorld;
using standalone::Image;
using standalone::PixelDepth;

// The library's first message (a reader that fails on every strip says so for each), without
// trailing blanks, or a plain one when the library gave none.
std::string LibraryError(std::string message) {
  message = message.substr(0, message.find('\n'));
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message.empty() ? "not an image file that can be read" : message;
}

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

std::string NotAFileKind(const std::filesystem::file_status& status) {
  switch (status.type()) {
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::fifo: return "a pipe (FIFO)";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "not a regular file";
  }
}

std::unique_ptr<OIIO::ImageInput> OpenInput(const std::string& path) {
  LimitExrThreads();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw CliError(ErrorKind::kInput, "input '" + path + "' does not exist");
  if (std::filesystem::is_directory(status)) throw CliError(ErrorKind::kInput, "input '" + path + "' is a folder, not an image file");
  // A device or a pipe would be read without end (/dev/zero, /dev/urandom, a FIFO nobody writes).
  if (!std::filesystem::is_regular_file(status)) {
    throw CliError(ErrorKind::kInput, "input '" + path + "' is " + NotAFileKind(status) + ", not an image file");
  }

  // Keep straight alpha as the file stores it: the library would otherwise premultiply PNG and TIFF.
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path, &config);
  if (!input) throw CliError(ErrorKind::kInput, "cannot read input '" + path + "': " + LibraryError(OIIO::geterror()));

  const OIIO::ImageSpec& spec = input->spec();
  const std::string what = "input '" + path + "'";
  if (spec.deep) throw CliError(ErrorKind::kInput, what + ": deep images are not supported");
  if (spec.depth > 1) throw CliError(ErrorKind::kInput, what + ": volume images are not supported");
  if (spec.nchannels < 1) throw CliError(ErrorKind::kInput, what + ": the image has no channels");
  CheckImageSize(spec.width, spec.height, what.c_str());
  return input;
}

// Which file channel feeds red, green, blue and alpha (-1: no alpha).
struct ChannelLayout {
  int channel[4] = {0, 0, 0, -1};  // red, green, blue, alpha
};

ChannelLayout LayoutOf(const OIIO::ImageSpec& spec) {
  const int count = spec.nchannels;
  int alpha = spec.alpha_channel >= 0 && spec.alpha_channel < count ? spec.alpha_channel : -1;
  if (alpha < 0 && (count == 2 || count >= 4)) alpha = count == 2 ? 1 : 3;
  ChannelLayout layout;
  layout.channel[3] = alpha;
  int colour = 0;
  for (int c = 0; c < count && colour < 3; ++c) {
    if (c != alpha) layout.channel[colour++] = c;
  }
  // Grey: one colour channel feeds all three.
  for (int k = colour; k < 3; ++k) layout.channel[k] = layout.channel[0];
  return layout;
}

// Rows per band of a read or write: about a quarter of a million pixels, in whole multiples of
// `unit` (a tile's height, or 32 scanlines, which holds whole compressed chunks of most files),
// never more than the image.
int BandRows(int width, int height, int unit) {
  const std::int64_t step = std::max(unit, 1);
  const std::int64_t wanted = std::max<std::int64_t>(1, (std::int64_t{1} << 18) / std::max(width, 1));
  const std::int64_t rows = (wanted + step - 1) / step * step;
  return static_cast<int>(std::min<std::int64_t>(rows, height));
}

// Rows [first, end) of the image (counted from its top) and channels [chbegin, chend), tiled or not.
bool ReadBand(OIIO::ImageInput& input, int first, int end, int chbegin, int chend, OIIO::TypeDesc type, void* data) {
  const OIIO::ImageSpec& spec = input.spec();
  if (spec.tile_width > 0) {
    return input.read_tiles(0, 0, spec.x, spec.x + spec.width, spec.y + first, spec.y + end, spec.z, spec.z + 1,
                            chbegin, chend, type, data);
  }
  return input.read_scanlines(0, 0, spec.y + first, spec.y + end, spec.z, chbegin, chend, type, data);
}

// Reads the file band by band into the world: each band as red, green, blue, alpha samples
// (`opaque` where the file has no alpha), unpremultiplied when the file stores associated alpha,
// then converted into the world's rows. Only two band-sized buffers are held besides the world.
template <class Sample, class Pixel, class Convert>
void ReadIntoWorld(OIIO::ImageInput& input, const std::string& path, const ChannelLayout& layout, OIIO::TypeDesc type,
                   Sample opaque, bool premultiplied, HostWorld& world, Convert convert) {
  const OIIO::ImageSpec& spec = input.spec();
  const std::size_t width = static_cast<std::size_t>(spec.width);
  const int used = layout.channel[3] >= 0 ? 4 : 3;
  int first = layout.channel[0];
  int last = layout.channel[0];
  for (int k = 0; k < used; ++k) {
    first = std::min(first, layout.channel[k]);
    last = std::max(last, layout.channel[k]);
  }
  const int band_rows = BandRows(spec.width, spec.height, spec.tile_width > 0 ? spec.tile_height : 32);

  std::vector<Sample> rgba;
  std::vector<Sample> buffer;
  for (int top = 0; top < spec.height; top += band_rows) {
    const int bottom = std::min(spec.height, top + band_rows);
    const std::size_t pixels = width * static_cast<std::size_t>(bottom - top);
    rgba.assign(pixels * 4, opaque);
    const auto read = [&](int chbegin, int chend) {
      const int count = chend - chbegin;
      buffer.assign(pixels * static_cast<std::size_t>(count), Sample{});
      if (!ReadBand(input, top, bottom, chbegin, chend, type, buffer.data())) {
        throw CliError(ErrorKind::kInput, "cannot read the pixels of '" + path + "': " + LibraryError(input.geterror()));
      }
      for (int k = 0; k < used; ++k) {
        const int c = layout.channel[k];
        if (c < chbegin || c >= chend) continue;
        for (std::size_t p = 0; p < pixels; ++p) rgba[p * 4 + k] = buffer[p * count + (c - chbegin)];
      }
    };
    // One read of the channels in use; files with many channels are read one channel at a time so
    // the buffer never holds more than four.
    if (last - first < 4) {
      read(first, last + 1);
    } else {
      for (int k = 0; k < used; ++k) read(layout.channel[k], layout.channel[k] + 1);
    }
    if constexpr (std::is_same_v<Sample, float>) {
      if (premultiplied) {
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
          for (int k = 0; k < 3; ++k) rgba[p + k] = Unpremultiplied(rgba[p + k], rgba[p + 3]);
        }
      }
    }
    for (int y = top; y < bottom; ++y) {
      Pixel* row = world.Row<Pixel>(y);
      const Sample* s = &rgba[static_cast<std::size_t>(y - top) * width * 4];
      for (std::size_t x = 0; x < width; ++x, s += 4) row[x] = Pixel{convert(s[3]), convert(s[0]), convert(s[1]), convert(s[2])};
    }
  }
}

// --- writing ---

float FloatOf(std::uint8_t v) { return FloatFrom8(v); }
float FloatOf(std::uint16_t v) { return FloatFromHost16(v); }
float FloatOf(float v) { return v; }

std::uint8_t EightOf(std::uint8_t v) { return v; }
std::uint8_t EightOf(std::uint16_t v) { return EightFromHost16(v); }
std::uint8_t EightOf(float v) { return static_cast<std::uint8_t>(IntegerFromFloat(v, 255)); }

std::uint16_t SixteenOf(std::uint8_t v) { return File16From8(v); }
std::uint16_t SixteenOf(std::uint16_t v) { return FileFromHost16(v); }
std::uint16_t SixteenOf(float v) { return static_cast<std::uint16_t>(IntegerFromFloat(v, kFile16Max)); }

template <class Sample, class Channel> Sample FileSample(Channel v) {
  if constexpr (std::is_same_v<Sample, std::uint8_t>) {
    return EightOf(v);
  } else if constexpr (std::is_same_v<Sample, std::uint16_t>) {
    return SixteenOf(v);
  } else {
    return FloatOf(v);
  }
}

// Pixels as file samples, red, green, blue (and alpha when the file stores it). Straight files
// take each channel as it is; premultiplied and alpha-less files multiply the colour by alpha.
template <class Sample, class Pixel>
void FileSamples(const Pixel* pixels, std::size_t count, AlphaStorage alpha, Sample* samples) {
  const std::size_t channels = alpha == AlphaStorage::kNone ? 3 : 4;
  for (std::size_t p = 0; p < count; ++p) {
    const Pixel& px = pixels[p];
    Sample* out = &samples[p * channels];
    if (alpha == AlphaStorage::kStraight) {
      out[0] = FileSample<Sample>(px.red);
      out[1] = FileSample<Sample>(px.green);
      out[2] = FileSample<Sample>(px.blue);
      out[3] = FileSample<Sample>(px.alpha);
      continue;
    }
    const float a = FloatOf(px.alpha);
    out[0] = FileSample<Sample>(Premultiplied(FloatOf(px.red), a));
    out[1] = FileSample<Sample>(Premultiplied(FloatOf(px.green), a));
    out[2] = FileSample<Sample>(Premultiplied(FloatOf(px.blue), a));
    if (channels == 4) out[3] = FileSample<Sample>(a);
  }
}

// Writes the world band by band: each band of rows converted into one small buffer of samples.
// Float samples beyond `contained.largest` (when not 0) are contained, and counted.
template <class Sample, class Pixel>
bool WriteBands(OIIO::ImageOutput& writer, const HostWorld& world, AlphaStorage alpha, OIIO::TypeDesc data_type,
                ContainedSamples& contained) {
  const std::size_t width = static_cast<std::size_t>(world.width());
  const std::size_t channels = alpha == AlphaStorage::kNone ? 3 : 4;
  const int band_rows = BandRows(world.width(), world.height(), 32);
  std::vector<Sample> samples(width * static_cast<std::size_t>(band_rows) * channels);
  for (int top = 0; top < world.height(); top += band_rows) {
    const int bottom = std::min(world.height(), top + band_rows);
    for (int y = top; y < bottom; ++y) {
      FileSamples(world.Row<Pixel>(y), width, alpha, &samples[static_cast<std::size_t>(y - top) * width * channels]);
    }
    if constexpr (std::is_same_v<Sample, float>) {
      if (contained.largest > 0) {
        const std::size_t used = width * static_cast<std::size_t>(bottom - top) * channels;
        for (std::size_t i = 0; i < used; ++i) samples[i] = ContainedFileSample(samples[i], contained.largest, contained.count);
      }
    }
    if (!writer.write_scanlines(top, bottom, 0, data_type, samples.data())) return false;
  }
  return true;
}

// The library's messages seldom say why a write failed; most often the disk is full.
std::string FullDiskNote(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  struct statvfs disk {};
  constexpr unsigned long long kNearlyFull = 64 * 1024;
  if (statvfs(folder.c_str(), &disk) != 0) return "";
  return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFull ? " (the disk is full)" : "";
}

// OpenImageIO 2.4 with libtiff 4.5 reports a failed Exif directory for every TIFF it writes; the
// file is whole and reads back, it only lacks an Exif block.
std::string WithoutHarmlessNotes(const std::string& library_error, const OutputFormat& format) {
  if (format.format_name != "tiff") return library_error;
  constexpr std::string_view kExifNote = "failed TIFFWriteCustomDirectory() of the Exif data";
  std::string kept;
  std::size_t begin = 0;
  while (begin < library_error.size()) {
    std::size_t end = library_error.find('\n', begin);
    if (end == std::string::npos) end = library_error.size();
    const std::string_view line(library_error.data() + begin, end - begin);
    if (!line.empty() && line != kExifNote) kept.append(line).append("\n");
    begin = end + 1;
  }
  return kept;
}

// A file the library wrote through its own file handling (not the checked file) is checked on
// disk: a writer may lose a failed write and seek past it, leaving a gap that reads back as zeros,
// or lose its last directory, and the file must open again with the size that was written.
void CheckWrittenByTheLibrary(const std::string& path, const HostWorld& world) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': " + DescribeFileError(errno));
  struct stat written {};
  const bool measured = fstat(fd, &written) == 0;
  const off_t first_gap = measured ? lseek(fd, 0, SEEK_HOLE) : -1;
  ::close(fd);
  if (measured && first_gap >= 0 && first_gap < written.st_size) {
    throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': the file holds only " + std::to_string(first_gap) +
                                           " of its " + std::to_string(written.st_size) + " bytes; the disk may be full");
  }
  std::unique_ptr<OIIO::ImageInput> reread = OIIO::ImageInput::open(path);
  if (!reread) {
    throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': the written file does not read back: " +
                                           LibraryError(OIIO::geterror()));
  }
  const OIIO::ImageSpec& spec = reread->spec();
  if (spec.width != world.width() || spec.height != world.height()) {
    throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': the written file reads back with another size");
  }
  // Every pixel must read back: a file cut short does not.
  const int band_rows = BandRows(spec.width, spec.height, spec.tile_width > 0 ? spec.tile_height : 32);
  std::vector<float> band(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(band_rows) *
                          static_cast<std::size_t>(spec.nchannels));
  for (int top = 0; top < spec.height; top += band_rows) {
    const int bottom = std::min(spec.height, top + band_rows);
    if (!ReadBand(*reread, top, bottom, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, band.data())) {
      throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': the written file does not read back whole: " +
                                             LibraryError(reread->geterror()) + FullDiskNote(path));
    }
  }
}

template <class Sample>
ContainedSamples WriteSamples(const HostWorld& world, const std::string& path, const OutputFormat& format,
                              OIIO::TypeDesc file_type, OIIO::TypeDesc data_type) {
  ContainedSamples contained;
  if (format.nonfinite == NonFinite::kContain) {
    if (file_type == OIIO::TypeDesc::HALF) contained.largest = kLargestHalf;
    if (file_type == OIIO::TypeDesc::FLOAT) contained.largest = kLargestFloat;
  }
  const int channels = format.alpha == AlphaStorage::kNone ? 3 : 4;
  LimitExrThreads();
  // Declared before the writer, so that the writer, which may still write as it goes, ends first.
  std::optional<CheckedOutputFile> file;
  // The format is the one chosen for the output, whatever the name of the file being written.
  std::unique_ptr<OIIO::ImageOutput> writer = OIIO::ImageOutput::create(format.format_name);
  if (!writer) throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': " + LibraryError(OIIO::geterror()));
  OIIO::ImageSpec spec(world.width(), world.height(), channels, file_type);
  if (format.alpha == AlphaStorage::kStraight) spec.attribute("oiio:UnassociatedAlpha", 1);
  spec.attribute("Software", "lumivane");
  // OpenImageIO 2.4's TIFF writer cannot write its Exif block through a proxy (fixed in later
  // versions); libtiff checks each of its own writes, which the library then reports.
  if (writer->supports("ioproxy") && format.format_name != "tiff") {
    file.emplace(path);
    OIIO::Filesystem::IOProxy* proxy = &*file;
    spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
  }
  bool written = writer->open(path, spec);
  if (written) {
    switch (world.depth()) {
      case PixelDepth::k8: written = WriteBands<Sample, PF_Pixel8>(*writer, world, format.alpha, data_type, contained); break;
      case PixelDepth::k16: written = WriteBands<Sample, PF_Pixel16>(*writer, world, format.alpha, data_type, contained); break;
      case PixelDepth::kFloat:
        written = WriteBands<Sample, PF_PixelFloat>(*writer, world, format.alpha, data_type, contained);
        break;
    }
  }
  written = writer->close() && written;
  if (file) file->Finish();  // a failed write of the disk's own, told first: it is the cause
  // Some writers report a failure only through their error text, with close() returning true.
  const std::string library_error = WithoutHarmlessNotes(writer->geterror(), format);
  if (!written || !library_error.empty()) {
    const std::string reason = library_error.empty() ? "the image library failed without saying why" : LibraryError(library_error);
    throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': " + reason + FullDiskNote(path));
  }
  if (!file) CheckWrittenByTheLibrary(path, world);
  return contained;
}

}  // namespace

ImageFileInfo ProbeImageFile(const std::string& path) {
  const LibraryMessages messages(path);
  const std::unique_ptr<OIIO::ImageInput> input = OpenInput(path);
  const OIIO::ImageSpec& spec = input->spec();
  ImageFileInfo info;
  info.width = spec.width;
  info.height = spec.height;
  info.channels = spec.nchannels;
  info.format_name = input->format_name();
  info.first_image_name = spec.get_string_attribute("name");
  switch (spec.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8: info.natural_depth = PixelDepth::k8; break;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16: info.natural_depth = PixelDepth::k16; break;
    default: info.natural_depth = PixelDepth::kFloat; break;
  }
  // Last, as it moves the reader (and `spec`) to the later images. Counting stops early: a few is as
  // telling as thousands (an animated file), and cheaper.
  constexpr int kMaxCounted = 1000;
  while (info.images < kMaxCounted && input->seek_subimage(info.images, 0)) ++info.images;
  return info;
}

namespace {

HostWorld ReadLayerPixels(const std::string& path, PixelDepth depth) {
  const LibraryMessages messages(path);
  const std::unique_ptr<OIIO::ImageInput> input = OpenInput(path);
  const OIIO::ImageSpec& spec = input->spec();
  const ChannelLayout layout = LayoutOf(spec);
  const bool has_alpha = layout.channel[3] >= 0;
  const bool premultiplied = has_alpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 1;

  HostWorld world(depth, spec.width, spec.height);
  if (premultiplied || depth == PixelDepth::kFloat) {
    const auto read = [&](auto pixel, auto convert) {
      ReadIntoWorld<float, decltype(pixel)>(*input, path, layout, OIIO::TypeDesc::FLOAT, 1.0f, premultiplied, world,
                                            convert);
    };
    switch (depth) {
      case PixelDepth::k8:
        read(PF_Pixel8{}, [](float v) { return static_cast<A_u_char>(IntegerFromFloat(v, 255)); });
        return world;
      case PixelDepth::k16:
        read(PF_Pixel16{}, [](float v) { return static_cast<A_u_short>(IntegerFromFloat(v, kHost16Max)); });
        return world;
      case PixelDepth::kFloat:
        read(PF_PixelFloat{}, [](float v) { return v; });
        return world;
    }
  }
  if (depth == PixelDepth::k8) {
    ReadIntoWorld<std::uint8_t, PF_Pixel8>(*input, path, layout, OIIO::TypeDesc::UINT8, 255, false, world,
                                           [](std::uint8_t v) { return v; });
    return world;
  }
  ReadIntoWorld<std::uint16_t, PF_Pixel16>(*input, path, layout, OIIO::TypeDesc::UINT16,
                                           static_cast<std::uint16_t>(kFile16Max), false, world,
                                           [](std::uint16_t v) { return HostFromFile16(v); });
  return world;
}

}  // namespace

HostWorld ReadLayerFile(const std::string& path, PixelDepth depth, NonFinite nonfinite) {
  HostWorld world = ReadLayerPixels(path, depth);
  if (nonfinite == NonFinite::kContain) {
    const std::string warning = LayerSamplesWarning(path, ContainLayerSamples(world));
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  }
  return world;
}

Image ReadImageFile(const std::string& path, PixelDepth depth) {
  return standalone::ImageFromWorld(ReadLayerFile(path, depth));
}

ContainedSamples WriteWorldFile(const HostWorld& world, const std::string& path, const OutputFormat& format) {
  const LibraryMessages messages(path);
  switch (format.bits) {
    case 8:
      return WriteSamples<std::uint8_t>(world, path, format, OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT8);
    case 16:
      if (format.format_name == "openexr") {  // 16-bit EXR channels are half floats
        return WriteSamples<float>(world, path, format, OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT);
      }
      return WriteSamples<std::uint16_t>(world, path, format, OIIO::TypeDesc::UINT16, OIIO::TypeDesc::UINT16);
    case 32:
      return WriteSamples<float>(world, path, format, OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::FLOAT);
  }
  throw CliError(ErrorKind::kOutput, "cannot write '" + path + "': " + std::to_string(format.bits) + "-bit channels are not supported");
}

void WriteImageFile(const Image& image, const std::string& path, const OutputFormat& format) {
  WriteWorldFile(standalone::WorldFromImage(image), path, format);
}

}  // namespace lumivane::cli
