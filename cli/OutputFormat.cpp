#include "cli/OutputFormat.h"

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

struct FormatDepths {
  const char* format_name;
  std::vector<int> bits;  // ascending
};

// Channel depths the writers hold; any other format is written with 8-bit channels.
const std::vector<FormatDepths>& KnownDepths() {
  static const std::vector<FormatDepths> known = {
      {"png", {8, 16}},
      {"tiff", {8, 16, 32}},
      {"openexr", {16, 32}},
      {"jpeg", {8}},
  };
  return known;
}

std::string DepthList(const std::vector<int>& bits) {
  std::string list;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (i > 0) list += i + 1 == bits.size() ? " or " : ", ";
    list += std::to_string(bits[i]);
  }
  return list;
}

}  // namespace

OutputFormat ChooseOutputFormat(const std::string& path, std::optional<int> bits, WantedDepth wanted) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) {
    throw CliError("output " + Quoted(path) + " has no extension to tell its image format (use .png, .tif, .exr, ...)");
  }
  std::unique_ptr<OIIO::ImageOutput> writer = OIIO::ImageOutput::create(path);
  if (!writer) {
    OIIO::geterror();  // drop the library's pending message; ours says it better
    throw CliError("output " + Quoted(path) + ": no image format is known for the extension " + Quoted(extension));
  }

  OutputFormat format;
  format.format_name = writer->format_name();
  if (!writer->supports("alpha")) {
    format.alpha = AlphaStorage::kNone;
  } else if (format.format_name == "openexr") {
    format.alpha = AlphaStorage::kPremultiplied;
  }

  std::vector<int> allowed = {8};
  for (const FormatDepths& known : KnownDepths()) {
    if (format.format_name == known.format_name) allowed = known.bits;
  }
  if (bits) {
    if (std::find(allowed.begin(), allowed.end(), *bits) == allowed.end()) {
      throw CliError("output " + Quoted(path) + ": " + format.format_name + " files hold " + DepthList(allowed) +
                     "-bit channels, not " + std::to_string(*bits));
    }
    format.bits = *bits;
    return format;
  }
  // The deepest the format holds up to the wanted depth, else its shallowest. Half floats are
  // 16-bit channels only where the format's 16-bit channels are half floats.
  const bool holds_half = format.format_name == "openexr";
  const int wanted_bits = wanted.half_float && !holds_half ? 32 : wanted.bits;
  format.bits = allowed.front();
  for (int candidate : allowed) {
    if (candidate <= wanted_bits) format.bits = candidate;
  }
  return format;
}

OutputFormat ChooseOutputFormat(const std::string& path, std::optional<int> bits, standalone::PixelDepth render_depth) {
  return ChooseOutputFormat(path, bits, WantedDepth{static_cast<int>(render_depth)});
}

}  // namespace lumivane::cli
