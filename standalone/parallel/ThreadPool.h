// A persistent pool of std::thread workers for ParallelFor, for builds without oneTBB.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumivane::standalone {

class ThreadPool {
 public:
  // The process-wide pool; workers start on first use and are joined at exit.
  static ThreadPool& Instance();

  ThreadPool() = default;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  // Runs body over block_count blocks of [begin, end) on the calling thread and up to
  // threads - 1 workers. The caller always takes part, so nested and concurrent calls finish
  // even when every worker is busy.
  void Run(std::int64_t begin, std::int64_t end, std::int64_t block_count, int threads,
           const std::function<void(std::int64_t, std::int64_t)>& body);

 private:
  struct Job;
  void EnsureWorkers(int count);  // caller holds mutex_
  void WorkerLoop();
  Job* FindOpenJob();  // caller holds mutex_

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::vector<Job*> jobs_;  // jobs that may still have unclaimed blocks
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace lumivane::standalone
