#include "cli/preview/RenderCommandLine.h"

#include "cli/preview/PreviewState.h"

namespace lumivane::cli::preview {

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
  std::string quoted = "'";
  for (const char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string RenderCommandLine(const RenderOptions& options) {
  std::string line = "lumivane";
  for (const std::string& argument : RenderArguments(options)) line += " " + ShellWord(argument);
  return line;
}

}  // namespace lumivane::cli::preview
