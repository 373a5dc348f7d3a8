#include "cli/preview/PreviewCommand.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "cli/preview/PreviewServer.h"

extern char** environ;

namespace lumivane::cli::preview {
namespace {

// xdg-open as a program with one argument (no shell), only where a desktop can show it. Failing
// to open is not an error: the address is printed.
void OpenInBrowser(const std::string& address) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::cerr << "lumivane preview: no display to open the page on; open the address above\n";
    return;
  }
  std::string program = "xdg-open";
  std::string url = address;
  char* argv[] = {program.data(), url.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    std::cerr << "lumivane preview: cannot run xdg-open; open the address above\n";
    return;
  }
  // xdg-open hands the address to the browser and returns; reap it in the background.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace

void RunPreview(const PreviewOptions& options, PF_EffectEntryFunc entry) {
  // The stop signals are taken by sigwait below, never by a handler: every thread started from
  // here on (the server's, the renderer's) inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The command that the page hands back names the input by an absolute path, to work from
  // any folder.
  const std::string input =
      options.input.empty() ? "" : std::filesystem::absolute(options.input).lexically_normal().string();
  PreviewServer server(entry, input);
  server.Bind(options.port);
  std::thread serving([&server] { server.Serve(); });

  const std::string address = server.Address();
  std::cout << "lumivane preview: open " << address << "\n(Ctrl-C stops it)" << std::endl;
  if (options.open) OpenInBrowser(address);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  serving.join();
  std::cout << "lumivane preview: stopped" << std::endl;

  // The exit status of a command ended by a signal: the signal itself, now that all is clean.
  std::signal(signal_number, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  std::raise(signal_number);
}

}  // namespace lumivane::cli::preview
