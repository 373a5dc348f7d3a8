// Renders only each page's newest request. While the hand moves, a page asks for a frame at every
// step; its request still waiting when a newer one of the same page arrives is answered
// "superseded" at once, and one older than a request already taken from that page is refused the
// same way. Several pages on one server each get their own newest frame: their requests wait side
// by side and go in the order they arrived. One worker thread renders, so a frame in progress is
// finished and then the waiting request that came first goes next.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "cli/preview/PageOrder.h"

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
  // Answers the waiting requests "superseded", finishes the frame in progress and stops the worker.
  ~NewestOnlyRenderer();

  // Blocks until `work` has run on the worker, or until a newer request of page `page` took its
  // place. Sequence numbers come from the page, growing with each of its states; one not above the
  // newest taken from that page is stale.
  Outcome Render(std::uint64_t page, std::uint64_t sequence, Work work);

  // How many requests wait for the worker (at most one a page).
  std::size_t waiting();

 private:
  struct Waiting {
    std::uint64_t page = 0;
    Work work;
    std::promise<Outcome> promise;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Waiting> waiting_;  // in the order they arrived
  PageOrder order_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace lumivane::cli::preview
