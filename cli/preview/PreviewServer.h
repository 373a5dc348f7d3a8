// The preview's HTTP server: the embedded page, and the API that describes the effect's controls,
// checks a state, renders it and saves it. Bound to the loopback only.
#pragma once

#include <memory>
#include <string>

#include "host/interface/HostInterface.h"

namespace lumivane::cli::preview {

class PreviewServer {
 public:
  // Opens the input (empty: the test card) and sets the effect's panel up. Throws CliError.
  PreviewServer(PF_EffectEntryFunc entry, std::string input);
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;
  ~PreviewServer();

  // Binds 127.0.0.1 at `port` (0: a free one) and returns the port. Throws CliError when taken.
  int Bind(int port);
  // Serves until Stop(). Call after Bind().
  void Serve();
  // From any thread: ends Serve() once the requests in progress are answered.
  void Stop();

  // The page's address with the session's token: http://127.0.0.1:PORT/?token=...
  std::string Address() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumivane::cli::preview
