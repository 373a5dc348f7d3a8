#include "cli/preview/NewestOnlyRenderer.h"

#include <exception>
#include <new>

namespace lumivane::cli::preview {

NewestOnlyRenderer::NewestOnlyRenderer() : worker_([this] { Run(); }) {}

NewestOnlyRenderer::~NewestOnlyRenderer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    if (waiting_) {
      waiting_->promise.set_value(Outcome{});
      waiting_.reset();
    }
  }
  wake_.notify_all();
  worker_.join();
}

NewestOnlyRenderer::Outcome NewestOnlyRenderer::Render(std::uint64_t sequence, Work work) {
  std::future<Outcome> answer;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || sequence <= newest_sequence_) return Outcome{};
    newest_sequence_ = sequence;
    if (waiting_) waiting_->promise.set_value(Outcome{});
    waiting_.emplace(Waiting{std::move(work), {}});
    answer = waiting_->promise.get_future();
    // Woken under the lock: once it is released this call no longer touches the renderer, which
    // may then be destroyed while the answer is awaited.
    wake_.notify_one();
  }
  return answer.get();
}

std::uint64_t NewestOnlyRenderer::newest_sequence() {
  const std::lock_guard lock(mutex_);
  return newest_sequence_;
}

void NewestOnlyRenderer::Run() {
  for (;;) {
    Waiting taken;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
      if (!waiting_) return;  // stopping with nothing waiting
      taken = std::move(*waiting_);
      waiting_.reset();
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
