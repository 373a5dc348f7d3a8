#include "standalone/parallel/ParallelFor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "standalone/parallel/ThreadPool.h"
#include "standalone/parallel/ThreadSanitizerBuild.h"

#if LUMIVANE_HAVE_TBB
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace lumivane::standalone {

namespace {

// Blocks per thread: enough to even out rows of unequal cost and cores that run at unequal speed
// (the last blocks of a frame decide when it ends; 32 measured faster than 8 and 128 on whole
// frames), few enough that claiming a block costs nothing next to running it.
constexpr std::int64_t kBlocksPerThread = 32;

#if LUMIVANE_HAVE_TBB
// One arena per thread count, made on first use and kept for the life of the process.
tbb::task_arena& ArenaFor(int threads) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
  std::lock_guard lock(mutex);
  std::unique_ptr<tbb::task_arena>& arena = arenas[threads];
  if (!arena) {
    arena = std::make_unique<tbb::task_arena>(threads);
    arena->initialize();
  }
  return *arena;
}

void RunTbb(std::int64_t begin, std::int64_t end, std::int64_t block_count, int threads,
            const std::function<void(std::int64_t, std::int64_t)>& body) {
  const std::int64_t grain = std::max<std::int64_t>(1, (end - begin) / block_count);
  ArenaFor(threads).execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(begin, end, static_cast<std::size_t>(grain)),
                      [&](const tbb::blocked_range<std::int64_t>& r) { body(r.begin(), r.end()); });
  });
}
#endif

}  // namespace

// The cores this process may run on: the affinity mask and CPU quota count, not just the machine's
// cores (a CI runner or `taskset` may allow fewer, and oneTBB warns on requests beyond them).
int HardwareThreads() {
#if LUMIVANE_HAVE_TBB
  const int allowed = tbb::info::default_concurrency();
  if (allowed > 0) return allowed;
#elif defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

// Thread-sanitizer builds default to the thread pool: oneTBB's library is not instrumented, and
// suppressing its frames would also hide races in the work it runs.

ParallelBackend DefaultParallelBackend() {
#if LUMIVANE_HAVE_TBB && !defined(LUMIVANE_THREAD_SANITIZER)
  return ParallelBackend::kTbb;
#else
  return ParallelBackend::kThreadPool;
#endif
}

void ParallelFor(std::int64_t begin, std::int64_t end, int threads,
                 const std::function<void(std::int64_t, std::int64_t)>& body) {
  ParallelFor(DefaultParallelBackend(), begin, end, threads, body);
}

void ParallelFor(ParallelBackend backend, std::int64_t begin, std::int64_t end, int threads,
                 const std::function<void(std::int64_t, std::int64_t)>& body) {
  if (end <= begin) return;
  if (threads <= 0) threads = HardwareThreads();
  const std::int64_t count = end - begin;
  if (threads == 1 || count == 1) {
    body(begin, end);
    return;
  }
  const std::int64_t block_count = std::min(count, static_cast<std::int64_t>(threads) * kBlocksPerThread);
#if LUMIVANE_HAVE_TBB
  if (backend == ParallelBackend::kTbb) {
    // oneTBB never runs more threads than cores; asking for more only earns a warning.
    RunTbb(begin, end, block_count, std::min(threads, HardwareThreads()), body);
    return;
  }
#else
  (void)backend;
#endif
  ThreadPool::Instance().Run(begin, end, block_count, threads, body);
}

}  // namespace lumivane::standalone
