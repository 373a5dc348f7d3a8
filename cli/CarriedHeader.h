// What an input file says about itself that its output keeps: where its pixels lie (the data and
// display windows) and a short list of metadata (timecode, frame rate, colour space, pixel
// aspect, resolution, ICC profile). Each writer keeps what its format can hold.
#pragma once

#include <OpenImageIO/imageio.h>
#include <optional>

namespace lumivane::cli {

struct ImageWindows {
  int x = 0, y = 0, width = 0, height = 0;                      // data window: the stored pixels
  int full_x = 0, full_y = 0, full_width = 0, full_height = 0;  // display window: the picture's frame
  friend bool operator==(const ImageWindows&, const ImageWindows&) = default;
};

struct CarriedHeader {
  // Absent: the output is its own display window at the origin (the test card, oriented files).
  std::optional<ImageWindows> windows;
  OIIO::ParamValueList metadata;
};

ImageWindows WindowsOf(const OIIO::ImageSpec& spec);

// The header of the input `spec`; its windows when `keep_windows`.
CarriedHeader CarriedHeaderOf(const OIIO::ImageSpec& spec, bool keep_windows);

// Puts into `spec`, the output's (of an RGB or RGBA picture), what `format_name`'s writer holds:
// the windows when the picture is the data window's size and the format holds an origin (negative
// too, if needed) and a display window; the metadata by name.
void ApplyCarriedHeader(const CarriedHeader& header, const OIIO::ImageOutput& writer, OIIO::ImageSpec& spec);

// True for an ICC profile that is whole by its own header and tag table and describes RGB: the
// PNG library aborts on a malformed one, and a grey or CMYK profile would mislabel RGB output.
bool IsSoundRgbIccProfile(const unsigned char* bytes, std::size_t size);

}  // namespace lumivane::cli
