#include "standalone/parallel/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace lumivane::standalone {

namespace {
// More workers than this are never started, whatever a caller asks for.
constexpr int kMaxWorkers = 256;
}  // namespace

// One ParallelFor call. Lives on the caller's stack; the caller waits until no worker holds it.
struct ThreadPool::Job {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int64_t block_count = 0;
  const std::function<void(std::int64_t, std::int64_t)>* body = nullptr;
  int max_helpers = 0;
  int helpers = 0;  // workers inside RunBlocks; guarded by the pool's mutex
  std::condition_variable helpers_left;

  std::atomic<std::int64_t> next_block{0};
  std::atomic<bool> failed{false};
  std::once_flag error_once;
  std::exception_ptr error;

  bool Open() const { return helpers < max_helpers && next_block.load(std::memory_order_relaxed) < block_count; }

  // Claims blocks until none is left. Block i covers an equal share of the range, the remainder
  // spread over the first blocks.
  void RunBlocks() {
    const std::int64_t count = end - begin;
    const std::int64_t base = count / block_count;
    const std::int64_t extra = count % block_count;
    for (;;) {
      const std::int64_t i = next_block.fetch_add(1, std::memory_order_relaxed);
      if (i >= block_count) return;
      if (failed.load(std::memory_order_relaxed)) continue;
      const std::int64_t first = begin + i * base + std::min(i, extra);
      const std::int64_t last = first + base + (i < extra ? 1 : 0);
      try {
        (*body)(first, last);
      } catch (...) {
        std::call_once(error_once, [this] { error = std::current_exception(); });
        failed.store(true, std::memory_order_relaxed);
      }
    }
  }
};

ThreadPool& ThreadPool::Instance() {
  static ThreadPool pool;
  return pool;
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::EnsureWorkers(int count) {
  count = std::min(count, kMaxWorkers);
  while (static_cast<int>(workers_.size()) < count) workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::Job* ThreadPool::FindOpenJob() {
  for (Job* job : jobs_)
    if (job->Open()) return job;
  return nullptr;
}

void ThreadPool::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    work_ready_.wait(lock, [&] { return stopping_ || (job = FindOpenJob()) != nullptr; });
    if (stopping_) return;
    ++job->helpers;
    lock.unlock();
    job->RunBlocks();
    lock.lock();
    if (--job->helpers == 0) job->helpers_left.notify_all();
  }
}

void ThreadPool::Run(std::int64_t begin, std::int64_t end, std::int64_t block_count, int threads,
                     const std::function<void(std::int64_t, std::int64_t)>& body) {
  Job job;
  job.begin = begin;
  job.end = end;
  job.block_count = block_count;
  job.body = &body;
  job.max_helpers = std::max(0, std::min(threads - 1, kMaxWorkers));
  {
    std::lock_guard lock(mutex_);
    EnsureWorkers(job.max_helpers);
    jobs_.push_back(&job);
  }
  if (job.max_helpers == 1) {
    work_ready_.notify_one();
  } else {
    work_ready_.notify_all();
  }
  job.RunBlocks();
  {
    // Every block is claimed now; take the job off the list so no worker joins it, then wait for
    // the workers still running blocks of it.
    std::unique_lock lock(mutex_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    job.helpers_left.wait(lock, [&] { return job.helpers == 0; });
  }
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace lumivane::standalone
