// A world's pixels as the samples of an image, red, green, blue (and alpha when it is stored), in
// 8-bit, 16-bit (0..65535) or float channels: what the image files and the Python module's
// arrays receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "cli/ChannelConversion.h"
#include "cli/OutputFormat.h"
#include "host/interface/HostInterface.h"

namespace lumivane::cli {

inline float FloatOf(std::uint8_t v) { return FloatFrom8(v); }
inline float FloatOf(std::uint16_t v) { return FloatFromHost16(v); }
inline float FloatOf(float v) { return v; }

inline std::uint8_t EightOf(std::uint8_t v) { return v; }
inline std::uint8_t EightOf(std::uint16_t v) { return EightFromHost16(v); }
inline std::uint8_t EightOf(float v) { return static_cast<std::uint8_t>(IntegerFromFloat(v, 255)); }

inline std::uint16_t SixteenOf(std::uint8_t v) { return File16From8(v); }
inline std::uint16_t SixteenOf(std::uint16_t v) { return FileFromHost16(v); }
inline std::uint16_t SixteenOf(float v) { return static_cast<std::uint16_t>(IntegerFromFloat(v, kFile16Max)); }

template <class Sample, class Channel>
Sample FileSample(Channel v) {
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

}  // namespace lumivane::cli
