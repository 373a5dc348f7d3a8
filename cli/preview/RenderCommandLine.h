// The `lumivane render` command line that renders what the preview shows, as text a user pastes
// into a POSIX shell (into bash, zsh or ksh when a file name holds bytes that are not text).
#pragma once

#include <string>
#include <vector>

#include "cli/RenderCommand.h"

namespace lumivane::cli::preview {

// The arguments after the program name, in the order `lumivane render --help` lists them. Options
// at their defaults are left out; numbers are written so that they read back as the same value.
std::vector<std::string> RenderArguments(const RenderOptions& options);

// "lumivane render ...", each argument quoted for the shell where it needs it.
std::string RenderCommandLine(const RenderOptions& options);

// The argument as one shell word: unchanged when it holds only safe characters, otherwise in
// single quotes (a single quote inside written as '\''), with each byte that is not printable
// UTF-8 text as $'\NNN' (octal) outside them, a form bash, zsh and ksh read back byte for byte.
std::string ShellWord(const std::string& argument);

}  // namespace lumivane::cli::preview
