#include "cli/preview/RenderCommandLine.h"

#include <string_view>

#include "cli/preview/PreviewState.h"

namespace lumivane::cli::preview {

namespace {

// The length of the UTF-8 character that starts at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead (which rules out overlong forms, surrogates and
  // values beyond U+10FFFF); every later byte is 80 to BF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of what starts at `at` as text the page can show: a printable UTF-8 character, or 0
// for a byte that is not one.
std::size_t TextLength(std::string_view text, std::size_t at) {
  return IsControl(static_cast<unsigned char>(text[at])) ? 0 : Utf8CharacterLength(text, at);
}

}  // namespace

std::vector<std::string> RenderArguments(const RenderOptions& options) {
  std::vector<std::string> args{"render"};
  if (!options.input.empty()) args.push_back(options.input);
  args.insert(args.end(), {"-o", options.output});
  if (options.depth) args.insert(args.end(), {"--depth", std::to_string(*options.depth)});
  for (const std::string& setting : options.settings) args.insert(args.end(), {"--set", setting});
  if (options.time) args.insert(args.end(), {"--time", ExactNumberText(*options.time)});
  if (options.fps != 24.0) args.insert(args.end(), {"--fps", ExactNumberText(options.fps)});
  if (options.shutter_angle != 0.0)
    args.insert(args.end(), {"--shutter-angle", ExactNumberText(options.shutter_angle)});
  if (options.shutter_phase != 0.0)
    args.insert(args.end(), {"--shutter-phase", ExactNumberText(options.shutter_phase)});
  if (options.quality == PF_Quality_LO) args.insert(args.end(), {"--quality", "draft"});
  return args;
}

std::string ShellWord(const std::string& argument) {
  bool safe = !argument.empty();
  for (const char c : argument) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && std::string_view("_@%+=:,./-#").find(c) == std::string_view::npos) safe = false;
  }
  if (!argument.empty() && argument.front() == '#') safe = false;  // a comment at the start of a word
  if (safe) return argument;
  // Text goes in single quotes (a single quote inside written as '\''). A byte that is not text (a
  // control character, or one outside any UTF-8 character: a Linux file name may hold any byte)
  // goes as $'\NNN', which bash, zsh and ksh read back as that byte: the page shows the command as
  // UTF-8, where a raw byte would be replaced and name another file. GNU ls quotes names so too.
  std::string word;
  enum class Run { kNone, kQuoted, kEscaped } run = Run::kNone;
  const auto enter = [&](Run next, const char* opening) {
    if (run == next) return;
    if (run != Run::kNone) word += '\'';
    word += opening;
    run = next;
  };
  if (argument.empty()) enter(Run::kQuoted, "'");
  for (std::size_t at = 0; at < argument.size();) {
    const unsigned char c = static_cast<unsigned char>(argument[at]);
    const std::size_t length = TextLength(argument, at);
    if (length == 0) {
      enter(Run::kEscaped, "$'");
      word += {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
               static_cast<char>('0' + (c & 7))};
      ++at;
      continue;
    }
    enter(Run::kQuoted, "'");
    word += c == '\'' ? std::string_view("'\\''") : std::string_view(argument).substr(at, length);
    at += length;
  }
  return word + '\'';
}

std::string RenderCommandLine(const RenderOptions& options) {
  std::string line = "lumivane";
  for (const std::string& argument : RenderArguments(options)) line += " " + ShellWord(argument);
  return line;
}

}  // namespace lumivane::cli::preview
