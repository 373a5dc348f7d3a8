#include "cli/ImageFiles.h"

#include <OpenImageIO/fmath.h>
#include <OpenImageIO/half.h>
#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "cli/ChannelConversion.h"
#include "cli/CheckedOutputFile.h"
#include "cli/CliError.h"
#include "cli/FileErrors.h"
#include "cli/ImageLibrary.h"
#include "cli/ImageLimits.h"
#include "cli/LayerBands.h"
#include "cli/LibraryMessages.h"
#include "cli/NonFinitePixels.h"
#include "cli/Orientation.h"
#include "cli/PixelSamples.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

using standalone::HostWorld;
using standalone::Image;
using standalone::PixelDepth;

// Rows [first, end) of the part's data window (counted from its top) and channels [chbegin, chend),
// tiled or not.
bool ReadBand(OIIO::ImageInput& input, int subimage, int first, int end, int chbegin, int chend, OIIO::TypeDesc type,
              void* data) {
  const OIIO::ImageSpec& spec = input.spec();
  if (spec.tile_width > 0) {
    return input.read_tiles(subimage, 0, spec.x, spec.x + spec.width, spec.y + first, spec.y + end, spec.z, spec.z + 1,
                            chbegin, chend, type, data);
  }
  return input.read_scanlines(subimage, 0, spec.y + first, spec.y + end, spec.z, chbegin, chend, type, data);
}

// --- writing ---

// Writes the world band by band: each band of rows converted into one small buffer of samples.
// Float samples beyond `contained.largest` (when not 0) are contained, and counted. A half-float
// file is handed half samples, each row converted by the library's own conversion as it is made:
// the library would otherwise convert the whole band again into a buffer of its own.
template <class Sample, class Pixel>
bool WriteBands(OIIO::ImageOutput& writer, const HostWorld& world, AlphaStorage alpha, OIIO::TypeDesc data_type,
                ContainedSamples& contained) {
  const std::size_t width = static_cast<std::size_t>(world.width());
  const std::size_t channels = alpha == AlphaStorage::kNone ? 3 : 4;
  const std::size_t row_samples = width * channels;
  constexpr bool kFloat = std::is_same_v<Sample, float>;
  const bool halves = kFloat && data_type == OIIO::TypeDesc::HALF;
  const int band_rows = halves ? SmallBandRows(world.width(), world.height(), 32, channels * sizeof(Imath::half))
                               : BandRows(world.width(), world.height(), 32);
  std::vector<Sample> samples((halves ? 1 : static_cast<std::size_t>(band_rows)) * row_samples);
  std::vector<Imath::half> half_samples(halves ? static_cast<std::size_t>(band_rows) * row_samples : 0);
  // Scanlines are numbered from the data window's top.
  const int y0 = writer.spec().y;
  for (int top = 0; top < world.height(); top += band_rows) {
    const int bottom = std::min(world.height(), top + band_rows);
    for (int y = top; y < bottom; ++y) {
      Sample* row = halves ? samples.data() : &samples[static_cast<std::size_t>(y - top) * row_samples];
      FileSamples(world.Row<Pixel>(y), width, alpha, row);
      if constexpr (kFloat) {
        if (contained.largest > 0 && !AllSamplesWithin(row, row_samples, contained.largest)) {
          for (std::size_t i = 0; i < row_samples; ++i)
            row[i] = ContainedFileSample(row[i], contained.largest, contained.count);
        }
        if (halves) {
          OIIO::convert_type<float, Imath::half>(row, &half_samples[static_cast<std::size_t>(y - top) * row_samples],
                                                 row_samples);
        }
      }
    }
    const void* data = halves ? static_cast<const void*>(half_samples.data()) : samples.data();
    if (!writer.write_scanlines(y0 + top, y0 + bottom, 0, data_type, data)) return false;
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
  if (fd < 0) throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) + ": " + DescribeFileError(errno));
  struct stat written {};
  const bool measured = fstat(fd, &written) == 0;
  const off_t first_gap = measured ? lseek(fd, 0, SEEK_HOLE) : -1;
  ::close(fd);
  if (measured && first_gap >= 0 && first_gap < written.st_size) {
    throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) + ": the file holds only " +
                                           std::to_string(first_gap) + " of its " + std::to_string(written.st_size) +
                                           " bytes; the disk may be full");
  }
  std::unique_ptr<OIIO::ImageInput> reread = OIIO::ImageInput::open(path);
  if (!reread) {
    throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) +
                                           ": the written file does not read back: " + LibraryError(OIIO::geterror()));
  }
  const OIIO::ImageSpec& spec = reread->spec();
  if (spec.width != world.width() || spec.height != world.height()) {
    throw CliError(ErrorKind::kOutput,
                   "cannot write " + Quoted(path) + ": the written file reads back with another size");
  }
  // Every pixel must read back: a file cut short does not.
  const int band_rows = BandRows(spec.width, spec.height, spec.tile_width > 0 ? spec.tile_height : 32);
  std::vector<float> band(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(band_rows) *
                          static_cast<std::size_t>(spec.nchannels));
  for (int top = 0; top < spec.height; top += band_rows) {
    const int bottom = std::min(spec.height, top + band_rows);
    if (!ReadBand(*reread, 0, top, bottom, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, band.data())) {
      throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) +
                                             ": the written file does not read back whole: " +
                                             LibraryError(reread->geterror()) + FullDiskNote(path));
    }
  }
}

template <class Sample>
ContainedSamples WriteSamples(const HostWorld& world, const std::string& path, const OutputFormat& format,
                              OIIO::TypeDesc file_type, OIIO::TypeDesc data_type, const CarriedHeader& header) {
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
  if (!writer)
    throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) + ": " + LibraryError(OIIO::geterror()));
  OIIO::ImageSpec spec(world.width(), world.height(), channels, file_type);
  ApplyCarriedHeader(header, *writer, spec);
  if (format.alpha == AlphaStorage::kStraight) spec.attribute("oiio:UnassociatedAlpha", 1);
  if (!format.compression.empty()) spec.attribute("compression", format.compression);
  spec.attribute("Orientation", kUprightOrientation);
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
      case PixelDepth::k8:
        written = WriteBands<Sample, PF_Pixel8>(*writer, world, format.alpha, data_type, contained);
        break;
      case PixelDepth::k16:
        written = WriteBands<Sample, PF_Pixel16>(*writer, world, format.alpha, data_type, contained);
        break;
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
    const std::string reason =
        library_error.empty() ? "the image library failed without saying why" : LibraryError(library_error);
    throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) + ": " + reason + FullDiskNote(path));
  }
  if (!file) CheckWrittenByTheLibrary(path, world);
  return contained;
}

}  // namespace

ImageFileInfo ProbeImageFile(const std::string& path) {
  const LibraryMessages messages(path);
  const std::unique_ptr<OIIO::ImageInput> input = OpenImageInput(path);
  const OIIO::ImageSpec& spec = input->spec();
  ImageFileInfo info;
  const bool turned = SwapsAxes(ValidOrientation(spec.get_int_attribute("Orientation", kUprightOrientation)));
  info.width = turned ? spec.height : spec.width;
  info.height = turned ? spec.width : spec.height;
  info.channels = spec.nchannels;
  info.format_name = input->format_name();
  info.first_image_name = spec.get_string_attribute("name");
  switch (spec.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
      info.natural_depth = PixelDepth::k8;
      break;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
      info.natural_depth = PixelDepth::k16;
      break;
    default:
      info.natural_depth = PixelDepth::kFloat;
      break;
  }
  // Last, as it moves the reader (and `spec`) to the later images. Counting stops early: a few is as
  // telling as thousands (an animated file), and cheaper.
  constexpr int kMaxCounted = 1000;
  while (info.images < kMaxCounted && input->seek_subimage(info.images, 0)) ++info.images;
  return info;
}

namespace {

// True when every channel `layer` takes from this part is a half float.
bool TakesOnlyHalfChannels(const OIIO::ImageSpec& spec, const InputLayer& layer) {
  bool any = false;
  for (int c : layer.channels) {
    if (c == kNoChannel) continue;
    if (spec.channelformat(c) != OIIO::TypeDesc::HALF) return false;
    any = true;
  }
  return any;
}

// `contained_pixels`: when given, a float layer's pixels are contained as they are read, and counted there.
LayerFile ReadLayerPixels(const std::string& path, const InputLayer& layer, PixelDepth depth, HostWorld reusable,
                          std::int64_t* contained_pixels) {
  const LibraryMessages messages(path);
  const std::unique_ptr<OIIO::ImageInput> input = OpenImageInput(path);
  const std::string what = "input " + Quoted(path);
  if (layer.subimage != 0 && !input->seek_subimage(layer.subimage, 0)) {
    throw CliError(ErrorKind::kInput, what + " has no part " + std::to_string(layer.subimage + 1) +
                                          ", the part the layer was chosen from");
  }
  const OIIO::ImageSpec& spec = input->spec();
  if (spec.channelnames != layer.channel_names) {
    std::string names;
    for (const std::string& name : spec.channelnames) names += (names.empty() ? "" : ", ") + name;
    std::string chosen;
    for (const std::string& name : layer.channel_names) chosen += (chosen.empty() ? "" : ", ") + name;
    throw CliError(ErrorKind::kInput,
                   what + " has the channels " + names + ", not " + chosen + " as the layer was chosen from");
  }
  if (ValidOrientation(spec.get_int_attribute("Orientation", kUprightOrientation)) != layer.orientation) {
    throw CliError(ErrorKind::kInput, what + " is oriented otherwise than the file the layer was chosen from");
  }
  if (spec.deep) throw CliError(ErrorKind::kInput, what + ": deep images are not supported");
  CheckImageSize(spec.width, spec.height, what.c_str());

  const bool turned = SwapsAxes(layer.orientation);
  const A_long width = turned ? spec.height : spec.width;
  const A_long height = turned ? spec.width : spec.height;
  // Every pixel of the world is written below, so a reused world needs no clearing.
  if (reusable.depth() != depth || reusable.width() != width || reusable.height() != height) {
    reusable = HostWorld(depth, width, height);
  }
  LayerFile file{std::move(reusable), CarriedHeaderOf(spec, layer.orientation == kUprightOrientation)};
  HostWorld& world = file.world;
  // OpenEXR decodes each block of scanlines on its own, and the library lets bands of one file be
  // read from several threads at once: the bands' conversions then run side by side while the
  // next bands decode. Other formats decode in file order and are read band after band.
  const bool exr = input->format_name() == std::string_view("openexr");
  const int unit = spec.tile_width > 0 ? spec.tile_height : 32;
  ReadBandsIntoWorld(
      spec.width, spec.height, unit, layer,
      [&](int top, int bottom, int chbegin, int chend, OIIO::TypeDesc type, void* data) {
        if (!ReadBand(*input, layer.subimage, top, bottom, chbegin, chend, type, data)) {
          throw CliError(ErrorKind::kInput,
                         "cannot read the pixels of " + Quoted(path) + ": " + LibraryError(input->geterror()));
        }
      },
      world, exr ? 0 : 1, 0, exr && TakesOnlyHalfChannels(spec, layer), contained_pixels);
  return file;
}

}  // namespace

LayerFile ReadLayer(const std::string& path, const InputLayer& layer, PixelDepth depth, NonFinite nonfinite,
                    HostWorld reusable) {
  std::int64_t contained = 0;
  LayerFile file =
      ReadLayerPixels(path, layer, depth, std::move(reusable), nonfinite == NonFinite::kContain ? &contained : nullptr);
  const std::string warning = LayerSamplesWarning(path, contained);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  return file;
}

HostWorld ReadLayerFile(const std::string& path, PixelDepth depth, NonFinite nonfinite) {
  return ReadLayer(path, ChooseInputLayer(path), depth, nonfinite).world;
}

Image ReadImageFile(const std::string& path, PixelDepth depth) {
  return standalone::ImageFromWorld(ReadLayerFile(path, depth));
}

ContainedSamples WriteWorldFile(const HostWorld& world, const std::string& path, const OutputFormat& format,
                                const CarriedHeader& header) {
  const LibraryMessages messages(path);
  switch (format.bits) {
    case 8:
      return WriteSamples<std::uint8_t>(world, path, format, OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT8, header);
    case 16:
      if (format.format_name == "openexr") {  // 16-bit EXR channels are half floats
        return WriteSamples<float>(world, path, format, OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF, header);
      }
      return WriteSamples<std::uint16_t>(world, path, format, OIIO::TypeDesc::UINT16, OIIO::TypeDesc::UINT16, header);
    case 32:
      return WriteSamples<float>(world, path, format, OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::FLOAT, header);
  }
  throw CliError(ErrorKind::kOutput, "cannot write " + Quoted(path) + ": " + std::to_string(format.bits) +
                                         "-bit channels are not supported");
}

void WriteImageFile(const Image& image, const std::string& path, const OutputFormat& format) {
  WriteWorldFile(standalone::WorldFromImage(image), path, format);
}

}  // namespace lumivane::cli
