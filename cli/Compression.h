// The compression an output file is written with.
#pragma once

#include <optional>
#include <string>

namespace lumivane::cli {

// `requested` (--compression NAME) when given, checked against what `output_format` (the
// library's format name) accepts; otherwise the input's compression when the input is of the same
// format and its writer takes that name; otherwise empty (the writer's default). Throws CliError
// for a name the format does not take.
std::string ChooseCompression(const std::string& output_format, const std::optional<std::string>& requested,
                              const std::string& input_format, const std::string& input_compression);

}  // namespace lumivane::cli
