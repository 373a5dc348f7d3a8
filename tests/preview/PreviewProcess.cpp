/*
 * Runs the preview executable as a child process whose standard output feeds a pipe, and takes the
 * port and session token from what it prints. The constructor spawns the child and reads until the
 * address is complete, or kills it and throws. Stop signals the child, waits for it and closes the
 * pipe; the destructor does the same with SIGTERM. The process id and the read end are the state
 * they share, and -1 in either means there is nothing left to stop or close.
 */
#include "PreviewProcess.h"

#include <cctype>
#include <chrono>
#include <httplib.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumivane::test {

namespace {

struct PrintedAddress {
  int port = 0;
  std::string token;
};

// "http://127.0.0.1:PORT/?token=HEX" in what the server printed, once the token is complete (a
// character after it has arrived). Plain parsing: GCC 12's std::regex trips -Wmaybe-uninitialized
// in sanitizer builds.
std::optional<PrintedAddress> FindPrintedAddress(const std::string& out) {
  const std::string prefix = "http://127.0.0.1:";
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
    std::size_t p = at + prefix.size();
    const std::size_t digits = p;
    while (p < out.size() && std::isdigit(static_cast<unsigned char>(out[p]))) ++p;
    // Five digits at most, so stoi cannot overflow. A half-arrived "/?tok" fails the compare and
    // is found again once more text has come.
    if (p == digits || p - digits > 5 || out.compare(p, 8, "/?token=") != 0) continue;
    const int port = std::stoi(out.substr(digits, p - digits));
    p += 8;
    const std::size_t hex = p;
    while (p < out.size() && std::isxdigit(static_cast<unsigned char>(out[p])) &&
           !std::isupper(static_cast<unsigned char>(out[p])))
      ++p;
    // A token that runs to the end of the text may still be growing: "ab" now could be "abcd"
    // after the next read.
    if (p == hex || p == out.size()) continue;
    return PrintedAddress{port, out.substr(hex, p - hex)};
  }
  return std::nullopt;
}

}  // namespace

PreviewProcess::PreviewProcess(const std::string& input) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<std::string> args{LUMIVANE_EXECUTABLE, "preview"};
  if (!input.empty()) args.push_back(input);
  args.insert(args.end(), {"--port", "0"});
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete before this loop: a later
  // insertion could move them.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, LUMIVANE_EXECUTABLE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held its own copy of the write end, a child that exited early would never
  // show as end of file below.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    throw std::runtime_error("cannot start " LUMIVANE_EXECUTABLE);
  }
  // The address line, within 15 s.
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::optional<PrintedAddress> address;
  while (!(address = FindPrintedAddress(out))) {
    // Taken anew each round, so output that trickles in cannot stretch the 15 s. A timeout, a
    // failed poll and end of file all end up as got <= 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{pipe_ends[0], POLLIN, 0};
    char buffer[512];
    const ssize_t got = left.count() > 0 && poll(&readable, 1, static_cast<int>(left.count())) > 0
                            ? read(pipe_ends[0], buffer, sizeof buffer)
                            : 0;
    if (got <= 0) {
      // Handed over first so that Stop closes it; the destructor does not run when the constructor
      // throws.
      out_fd_ = pipe_ends[0];
      Stop(SIGKILL);
      throw std::runtime_error("lumivane preview printed no address within 15 s: " + out);
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  // The read end stays open until the server has stopped: it prints again when it stops.
  out_fd_ = pipe_ends[0];
  port_ = address->port;
  token_ = address->token;
}

PreviewProcess::~PreviewProcess() { Stop(SIGTERM); }

int PreviewProcess::Stop(int signal_number) {
  // Makes a second call harmless, such as the destructor's after a test's own Stop, and keeps kill
  // from getting -1, which would signal every process it may.
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  int status = 0;
  // Bounded: a server that does not stop within 10 s is killed.
  for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 10) {
    if (waited == 10000) kill(pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
  return status;
}

std::unique_ptr<httplib::Client> PreviewProcess::Client(bool with_token) const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client->set_read_timeout(30, 0);
  if (with_token) client->set_default_headers({{"X-Lumivane-Token", token_}});
  return client;
}

}  // namespace lumivane::test
