// The file an output path asks for: its format (from the extension), channel depth and how it
// stores alpha.
#pragma once

#include <optional>
#include <string>

#include "cli/NonFinitePixels.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli {

enum class AlphaStorage {
  kStraight,       // PNG, TIFF and most formats: colour independent of alpha
  kPremultiplied,  // OpenEXR: colour multiplied by alpha
  kNone,           // formats without alpha (JPEG): the rays are laid over black
};

struct OutputFormat {
  std::string format_name;  // OpenImageIO's name: "png", "tiff", "openexr", "jpeg", ...
  int bits = 8;             // 8, 16 (half float for OpenEXR) or 32 (float)
  AlphaStorage alpha = AlphaStorage::kStraight;
  NonFinite nonfinite = NonFinite::kContain;  // NaN and infinite float samples, kept only when asked
  std::string compression = "";               // the writer's name for it (Compression.h); empty: its default
};

// The channel depth an output would have without --bits: the input file's, or the render depth.
struct WantedDepth {
  int bits = 8;             // 8, 16 or 32
  bool half_float = false;  // 16-bit half floats: kept by formats that hold them (OpenEXR), else 32-bit float
};

// The format of `path` by its extension, and its channel depth: `bits` when given (an error when
// the format cannot hold it), otherwise the wanted depth, or the nearest depth the format holds.
OutputFormat ChooseOutputFormat(const std::string& path, std::optional<int> bits, WantedDepth wanted);

// The same with the render depth as the wanted depth (no input file to follow).
OutputFormat ChooseOutputFormat(const std::string& path, std::optional<int> bits, standalone::PixelDepth render_depth);

}  // namespace lumivane::cli
