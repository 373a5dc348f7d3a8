// `lumivane preview [INPUT] [--port N] [--open]`: serves the effect's panel and viewer to a browser
// on this machine until Ctrl-C (SIGINT) or SIGTERM.
#pragma once

#include <string>

#include "host/interface/HostInterface.h"

namespace lumivane::cli::preview {

struct PreviewOptions {
  std::string input;  // empty: the built-in test card
  int port = 0;       // 0: a free port
  bool open = false;  // open the page with xdg-open when a display is there
};

// Prints the page's address on standard output once it is ready and serves until a stop signal.
// Then stops cleanly and raises the signal again, so the exit status tells which one. Throws
// CliError for a bad input or a port that cannot be had.
void RunPreview(const PreviewOptions& options, PF_EffectEntryFunc entry);

}  // namespace lumivane::cli::preview
