// Renders only the newest request. While the hand moves, the page asks for a frame at every step;
// a request still waiting when a newer one arrives is answered "superseded" at once, never queued,
// and a request older than one already taken is refused the same way. One worker thread renders,
// so a frame in progress is finished and then the newest waiting request goes next.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumivane::cli::preview {

class NewestOnlyRenderer {
 public:
  enum class Result { kDone, kSuperseded, kFailed };
  struct Outcome {
    Result result = Result::kSuperseded;
    std::string body;   // kDone: what the work returned
    std::string error;  // kFailed: the message of what it threw
  };
  using Work = std::function<std::string()>;

  NewestOnlyRenderer();
  NewestOnlyRenderer(const NewestOnlyRenderer&) = delete;
  NewestOnlyRenderer& operator=(const NewestOnlyRenderer&) = delete;
  // Answers a waiting request "superseded", finishes the frame in progress and stops the worker.
  ~NewestOnlyRenderer();

  // Blocks until `work` has run on the worker, or until a newer request took its place. Sequence
  // numbers come from the page, growing with each state; one not above the newest seen is stale.
  Outcome Render(std::uint64_t sequence, Work work);

  // The newest sequence number taken so far (0 before any).
  std::uint64_t newest_sequence();

 private:
  struct Waiting {
    Work work;
    std::promise<Outcome> promise;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Waiting> waiting_;
  std::uint64_t newest_sequence_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace lumivane::cli::preview
