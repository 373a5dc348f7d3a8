#include "cli/ImageFiles.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "cli/ChannelConversion.h"
#include "cli/CliError.h"
#include "cli/ImageLimits.h"

namespace lumivane::cli {
namespace {

using standalone::Image;
using standalone::PixelDepth;

std::string LibraryError(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "not an image file that can be read" : message;
}

std::unique_ptr<OIIO::ImageInput> OpenInput(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw CliError("input '" + path + "' does not exist");
  if (std::filesystem::is_directory(status)) throw CliError("input '" + path + "' is a folder, not an image file");

  // Keep straight alpha as the file stores it: the library would otherwise premultiply PNG and TIFF.
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path, &config);
  if (!input) throw CliError("cannot read input '" + path + "': " + LibraryError(OIIO::geterror()));

  const OIIO::ImageSpec& spec = input->spec();
  const std::string what = "input '" + path + "'";
  if (spec.deep) throw CliError(what + ": deep images are not supported");
  if (spec.depth > 1) throw CliError(what + ": volume images are not supported");
  if (spec.nchannels < 1) throw CliError(what + ": the image has no channels");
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

// The file's samples as red, green, blue, alpha per pixel; `opaque` where the file has no alpha.
template <class Sample>
std::vector<Sample> ReadRgba(OIIO::ImageInput& input, const std::string& path, const ChannelLayout& layout,
                             OIIO::TypeDesc type, Sample opaque) {
  const OIIO::ImageSpec& spec = input.spec();
  const std::size_t pixels = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height);
  const int used = layout.channel[3] >= 0 ? 4 : 3;
  int first = layout.channel[0];
  int last = layout.channel[0];
  for (int k = 0; k < used; ++k) {
    first = std::min(first, layout.channel[k]);
    last = std::max(last, layout.channel[k]);
  }

  std::vector<Sample> rgba(pixels * 4, opaque);
  std::vector<Sample> buffer;
  const auto read = [&](int chbegin, int chend) {
    const int count = chend - chbegin;
    buffer.assign(pixels * static_cast<std::size_t>(count), Sample{});
    if (!input.read_image(0, 0, chbegin, chend, type, buffer.data())) {
      throw CliError("cannot read the pixels of '" + path + "': " + LibraryError(input.geterror()));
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
  return rgba;
}

template <class Pixel, class Sample, class Convert>
Image ImageFromRgba(PixelDepth depth, const OIIO::ImageSpec& spec, const std::vector<Sample>& rgba, Convert convert) {
  Image image(depth, spec.width, spec.height);
  std::span<Pixel> pixels = image.Pixels<Pixel>();
  for (std::size_t p = 0; p < pixels.size(); ++p) {
    const Sample* s = &rgba[p * 4];
    pixels[p] = Pixel{convert(s[3]), convert(s[0]), convert(s[1]), convert(s[2])};
  }
  return image;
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

// The image as file samples, red, green, blue (and alpha when the file stores it). Straight files
// take each channel as it is; premultiplied and alpha-less files multiply the colour by alpha.
template <class Sample, class Pixel>
std::vector<Sample> FileSamples(std::span<const Pixel> pixels, AlphaStorage alpha) {
  const std::size_t channels = alpha == AlphaStorage::kNone ? 3 : 4;
  std::vector<Sample> samples(pixels.size() * channels);
  for (std::size_t p = 0; p < pixels.size(); ++p) {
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
  return samples;
}

template <class Sample>
std::vector<Sample> FileSamplesOf(const Image& image, AlphaStorage alpha) {
  switch (image.depth()) {
    case PixelDepth::k8: return FileSamples<Sample>(image.Pixels<PF_Pixel8>(), alpha);
    case PixelDepth::k16: return FileSamples<Sample>(image.Pixels<PF_Pixel16>(), alpha);
    case PixelDepth::kFloat: return FileSamples<Sample>(image.Pixels<PF_PixelFloat>(), alpha);
  }
  throw CliError("unknown pixel depth");
}

template <class Sample>
void WriteSamples(const Image& image, const std::string& path, const OutputFormat& format, OIIO::TypeDesc file_type,
                  OIIO::TypeDesc data_type) {
  const std::vector<Sample> samples = FileSamplesOf<Sample>(image, format.alpha);
  const int channels = format.alpha == AlphaStorage::kNone ? 3 : 4;
  std::unique_ptr<OIIO::ImageOutput> writer = OIIO::ImageOutput::create(path);
  if (!writer) throw CliError("cannot write '" + path + "': " + LibraryError(OIIO::geterror()));
  OIIO::ImageSpec spec(image.width(), image.height(), channels, file_type);
  if (format.alpha == AlphaStorage::kStraight) spec.attribute("oiio:UnassociatedAlpha", 1);
  spec.attribute("Software", "lumivane");
  const bool written = writer->open(path, spec) && writer->write_image(data_type, samples.data()) && writer->close();
  if (!written) throw CliError("cannot write '" + path + "': " + LibraryError(writer->geterror()));
}

}  // namespace

ImageFileInfo ProbeImageFile(const std::string& path) {
  const std::unique_ptr<OIIO::ImageInput> input = OpenInput(path);
  const OIIO::ImageSpec& spec = input->spec();
  ImageFileInfo info;
  info.width = spec.width;
  info.height = spec.height;
  info.channels = spec.nchannels;
  switch (spec.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8: info.natural_depth = PixelDepth::k8; break;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16: info.natural_depth = PixelDepth::k16; break;
    default: info.natural_depth = PixelDepth::kFloat; break;
  }
  return info;
}

Image ReadImageFile(const std::string& path, PixelDepth depth) {
  const std::unique_ptr<OIIO::ImageInput> input = OpenInput(path);
  const OIIO::ImageSpec& spec = input->spec();
  const ChannelLayout layout = LayoutOf(spec);
  const bool has_alpha = layout.channel[3] >= 0;
  const bool premultiplied = has_alpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 1;

  if (premultiplied || depth == PixelDepth::kFloat) {
    std::vector<float> rgba = ReadRgba<float>(*input, path, layout, OIIO::TypeDesc::FLOAT, 1.0f);
    if (premultiplied) {
      for (std::size_t p = 0; p < rgba.size(); p += 4) {
        for (int k = 0; k < 3; ++k) rgba[p + k] = Unpremultiplied(rgba[p + k], rgba[p + 3]);
      }
    }
    switch (depth) {
      case PixelDepth::k8:
        return ImageFromRgba<PF_Pixel8>(depth, spec, rgba, [](float v) {
          return static_cast<A_u_char>(IntegerFromFloat(v, 255));
        });
      case PixelDepth::k16:
        return ImageFromRgba<PF_Pixel16>(depth, spec, rgba, [](float v) {
          return static_cast<A_u_short>(IntegerFromFloat(v, kHost16Max));
        });
      case PixelDepth::kFloat:
        return ImageFromRgba<PF_PixelFloat>(depth, spec, rgba, [](float v) { return v; });
    }
  }
  if (depth == PixelDepth::k8) {
    const std::vector<std::uint8_t> rgba = ReadRgba<std::uint8_t>(*input, path, layout, OIIO::TypeDesc::UINT8, 255);
    return ImageFromRgba<PF_Pixel8>(depth, spec, rgba, [](std::uint8_t v) { return v; });
  }
  const std::vector<std::uint16_t> rgba =
      ReadRgba<std::uint16_t>(*input, path, layout, OIIO::TypeDesc::UINT16, kFile16Max);
  return ImageFromRgba<PF_Pixel16>(depth, spec, rgba, [](std::uint16_t v) { return HostFromFile16(v); });
}

void WriteImageFile(const Image& image, const std::string& path, const OutputFormat& format) {
  switch (format.bits) {
    case 8:
      WriteSamples<std::uint8_t>(image, path, format, OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT8);
      return;
    case 16:
      if (format.format_name == "openexr") {  // 16-bit EXR channels are half floats
        WriteSamples<float>(image, path, format, OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT);
      } else {
        WriteSamples<std::uint16_t>(image, path, format, OIIO::TypeDesc::UINT16, OIIO::TypeDesc::UINT16);
      }
      return;
    case 32:
      WriteSamples<float>(image, path, format, OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::FLOAT);
      return;
  }
  throw CliError("cannot write '" + path + "': " + std::to_string(format.bits) + "-bit channels are not supported");
}

}  // namespace lumivane::cli
