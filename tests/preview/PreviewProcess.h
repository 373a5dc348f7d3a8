// A `lumivane preview` server started by a test: spawned on port 0, its printed address read
// within a bounded time, stopped by its process id at the end.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace httplib {
class Client;
}

namespace lumivane::test {

class PreviewProcess {
 public:
  // `input` empty: the test card. Fails the test (throws) when no address comes within 15 s.
  explicit PreviewProcess(const std::string& input);
  ~PreviewProcess();
  PreviewProcess(const PreviewProcess&) = delete;
  PreviewProcess& operator=(const PreviewProcess&) = delete;

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // A client of the server, with the session token set on every request unless `with_token` is false.
  std::unique_ptr<httplib::Client> Client(bool with_token = true) const;
  // Stops the server with `signal_number` and returns its wait status.
  int Stop(int signal_number);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string token_;
};

}  // namespace lumivane::test
