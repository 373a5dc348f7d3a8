/*
 * Settles an output file's compression name from one table of formats and their methods. A
 * requested name is either accepted or refused with a list of the choices; without a request, the
 * input's name is carried over if the table accepts it for the same format. The check and the
 * message text both read the table, so a method added there shows up in both.
 */
#include "cli/Compression.h"

#include <string_view>
#include <vector>

#include "cli/CliError.h"

namespace lumivane::cli {
namespace {

struct Method {
  std::string_view name;
  int max_level;  // 0: no level; otherwise NAME:LEVEL takes 1..max_level
};

struct FormatMethods {
  std::string_view format_name;
  std::vector<Method> methods;
};

// What the writers take by name. OpenEXR's zip levels are zlib's; DWA's level is its quantisation.
const std::vector<FormatMethods>& KnownMethods() {
  static const std::vector<FormatMethods> known = {
      {"openexr",
       {{"none", 0},
        {"rle", 0},
        {"zips", 9},
        {"zip", 9},
        {"piz", 0},
        {"pxr24", 0},
        {"b44", 0},
        {"b44a", 0},
        {"dwaa", 1000},
        {"dwab", 1000}}},
      {"tiff", {{"none", 0}, {"lzw", 0}, {"zip", 0}, {"packbits", 0}}},
  };
  return known;
}

const FormatMethods* MethodsOf(std::string_view format_name) {
  for (const FormatMethods& known : KnownMethods()) {
    if (known.format_name == format_name) return &known;
  }
  return nullptr;
}

bool ValidLevel(std::string_view text, int max_level) {
  // Four digits are enough for the largest level in the table, 1000, and keep the sum below far
  // from overflowing an int.
  if (text.empty() || text.size() > 4) return false;
  int level = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    level = level * 10 + (c - '0');
  }
  return level >= 1 && level <= max_level;
}

bool Accepts(const FormatMethods& methods, std::string_view name) {
  const std::size_t colon = name.find(':');
  // Without a colon the position is npos, and substr() then takes the whole name.
  const std::string_view method = name.substr(0, colon);
  for (const Method& known : methods.methods) {
    if (known.name != method) continue;
    if (colon == std::string_view::npos) return true;
    // For OpenEXR, "zip:6" passes as 6 lies in 1..9, "piz:6" fails because piz has no level, and
    // "zip:" fails on its empty level.
    return known.max_level > 0 && ValidLevel(name.substr(colon + 1), known.max_level);
  }
  return false;
}

std::string Listed(const FormatMethods& methods) {
  std::string list;
  for (const Method& method : methods.methods) {
    if (!list.empty()) list += ", ";
    list += method.name;
    // A method with a level is listed as, for example, "dwaa[:1-1000]".
    if (method.max_level > 0) list += "[:1-" + std::to_string(method.max_level) + "]";
  }
  return list;
}

}  // namespace

std::string ChooseCompression(const std::string& output_format, const std::optional<std::string>& requested,
                              const std::string& input_format, const std::string& input_compression) {
  const FormatMethods* methods = MethodsOf(output_format);
  if (requested) {
    if (methods == nullptr) {
      std::string choices;
      for (const FormatMethods& known : KnownMethods()) {
        choices += std::string(choices.empty() ? "" : "; ") + std::string(known.format_name) + ": " + Listed(known);
      }
      throw CliError("--compression " + *requested + ": " + output_format +
                     " files are written with their writer's own compression; the choice is for " + choices);
    }
    if (!Accepts(*methods, *requested)) {
      throw CliError("--compression " + *requested + " is not one " + output_format + " files take (" +
                     Listed(*methods) + ")");
    }
    return *requested;
  }
  // An input name the table does not accept is no error here, unlike a requested one: the result
  // falls through to the empty string.
  if (methods != nullptr && input_format == output_format && Accepts(*methods, input_compression)) {
    return input_compression;
  }
  return "";
}

}  // namespace lumivane::cli
