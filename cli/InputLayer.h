// Which pixels of an input file become the layer: the part (subimage), the channels that feed red,
// green, blue and alpha, taken by name, and the orientation. Chosen once from a file's header and
// reused for every file of a sequence.
//
// Channels are taken by name: R, G, B and A (or Y for grey), or NAME.R, NAME.G ... for the layer
// NAME of a multi-layer OpenEXR file. A missing colour channel reads as 0 and a missing alpha as 1
// (opaque). A file whose channels carry none of these names (some formats name them by number) is
// read by position as before: colour first, alpha last.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

inline constexpr int kNoChannel = -1;

struct InputLayer {
  int subimage = 0;
  // The file channel for red, green, blue and alpha; kNoChannel: 0 for a colour, 1 for alpha.
  std::array<int, 4> channels = {kNoChannel, kNoChannel, kNoChannel, kNoChannel};
  // All channel names of the chosen part, as the header lists them: later files of a sequence
  // must list the same.
  std::vector<std::string> channel_names;
  bool premultiplied = false;  // colour multiplied by alpha in the file (OpenEXR, associated TIFF)
  int orientation = 1;         // EXIF orientation, applied on reading
  int width = 0;               // the upright layer's size (the data window, turned upright)
  int height = 0;
  // The render depth that keeps the channels' precision: 8 for 8-bit files, 16 for 16-bit (10-
  // and 12-bit included), float for half, float and anything wider.
  standalone::PixelDepth natural_depth = standalone::PixelDepth::k8;
  int file_bits = 8;        // 8, 16 (integers or half floats) or 32, for the output's default
  bool half_float = false;  // 16-bit channels that are half floats
  std::string format_name;  // the library's name: "openexr", "png", "dpx", ...
  std::string compression;  // as the file states it, or empty
  // What was chosen, for the user, one line each, said once: set when the file offered a choice
  // (several parts or layers), when --input-layer picked one, or a colour channel is missing; and
  // the channels left unused.
  std::vector<std::string> notes;
};

// Reads the header of `path` (every part's, no pixels) and chooses. `layer_name` is
// --input-layer: a part of that name, else the first part with channels NAME.*; empty takes the
// first part's unprefixed channels. Throws CliError for a missing, unreadable or unsupported file,
// an unknown layer name (listing the parts and layers there are), and a file whose channels all
// belong to named layers when none is chosen.
InputLayer ChooseInputLayer(const std::string& path, const std::string& layer_name = "");

}  // namespace lumivane::cli
