/*
 * Hands work from calling threads to one worker thread through a queue guarded by mutex_, with a
 * promise for each request. Render queues its request and blocks on the future; Run takes the
 * front request, runs it with the lock released and fulfils the promise, so newer requests can
 * still arrive and displace waiting ones during a frame. Whoever takes a request off the queue is
 * the one that answers it.
 */
#include "cli/preview/NewestOnlyRenderer.h"

#include <algorithm>
#include <exception>
#include <new>

namespace lumivane::cli::preview {

// worker_ is the last member declared, so the mutex, the queue and the flag exist before Run
// starts using them.
NewestOnlyRenderer::NewestOnlyRenderer() : worker_([this] { Run(); }) {}

NewestOnlyRenderer::~NewestOnlyRenderer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // A default Outcome reads as superseded; without it the callers blocked in Render would wait
    // on.
    for (Waiting& request : waiting_) request.promise.set_value(Outcome{});
    waiting_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

NewestOnlyRenderer::Outcome NewestOnlyRenderer::Render(std::uint64_t page, std::uint64_t sequence, Work work) {
  std::future<Outcome> answer;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || !order_.Take(page, sequence)) return Outcome{};
    const auto same_page =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& request) { return request.page == page; });
    if (same_page != waiting_.end()) {
      same_page->promise.set_value(Outcome{});
      waiting_.erase(same_page);
    }
    waiting_.push_back(Waiting{page, std::move(work), {}});
    answer = waiting_.back().promise.get_future();
    // Woken under the lock: once it is released this call no longer touches the renderer, which
    // may then be destroyed while the answer is awaited.
    wake_.notify_one();
  }
  return answer.get();
}

std::size_t NewestOnlyRenderer::waiting() {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

void NewestOnlyRenderer::Run() {
  for (;;) {
    Waiting taken;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // The destructor empties the queue under the lock that sets stopping_, so the worker leaves
      // here on its next pass.
      if (waiting_.empty()) return;  // stopping with nothing waiting
      taken = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Outcome outcome;
    try {
      outcome.body = taken.work();
      outcome.result = Result::kDone;
    } catch (const std::bad_alloc&) {
      outcome.result = Result::kFailed;
      outcome.error = "out of memory";
    } catch (const std::exception& error) {
      outcome.result = Result::kFailed;
      outcome.error = error.what();
    }
    taken.promise.set_value(std::move(outcome));
  }
}

}  // namespace lumivane::cli::preview
