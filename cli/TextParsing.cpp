/*
 * Cuts, parses and formats the short texts of the command line. The number parsers trim the text,
 * drop one leading plus sign and then require std::from_chars to use up everything that is left.
 * That function ignores the locale, so the decimal sign is a point on any system.
 */
#include "cli/TextParsing.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli/CliError.h"

namespace lumivane::cli {

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters alone. Other bytes, including those of UTF-8 characters, pass through
// unchanged.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into `text`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

namespace {

// from_chars takes no leading '+'; accept one, but not "+-1".
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

double ParseNumber(std::string_view text, std::string_view what) {
  const std::string_view digits = WithoutPlus(Trim(text));
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so the test of `end` is what refuses
  // "12px". It also reads "inf" and "nan", which isfinite turns away.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    throw CliError("malformed number " + Quoted(text) + " for " + std::string(what));
  }
  return value;
}

std::int64_t ParseInteger(std::string_view text, std::string_view what, std::int64_t min, std::int64_t max) {
  const std::string_view digits = WithoutPlus(Trim(text));
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Overflow is let through here so that a number with too many digits is reported below as out of
  // range and not as malformed.
  if (digits.empty() || end != digits.data() + digits.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    throw CliError("malformed whole number " + Quoted(text) + " for " + std::string(what));
  }
  if (error == std::errc::result_out_of_range || value < min || value > max) {
    throw CliError(std::string(what) + " " + Quoted(Trim(text)) + " is outside the range " + std::to_string(min) +
                   " to " + std::to_string(max));
  }
  return value;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::string FormatNumber(double value) {
  char text[64];
  // Ten significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace lumivane::cli
