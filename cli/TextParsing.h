// Strict parsing of numbers and words typed on the command line: the whole text must be the value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::cli {

std::string_view Trim(std::string_view text);
std::string Lowercase(std::string_view text);
std::vector<std::string_view> Split(std::string_view text, char separator);

// A finite decimal number ("12", "-0.5", "+3", "1e2"). Throws CliError naming `what` otherwise.
double ParseNumber(std::string_view text, std::string_view what);

// A decimal integer within [min, max]. Throws CliError naming `what` otherwise.
std::int64_t ParseInteger(std::string_view text, std::string_view what, std::int64_t min, std::int64_t max);

// The text in single quotes, for messages.
std::string Quoted(std::string_view text);

// Shortest text of a number for messages ("10000", "12.5").
std::string FormatNumber(double value);

}  // namespace lumivane::cli
