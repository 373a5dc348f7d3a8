// The host's one parallel loop: [begin, end) split into blocks run on a persistent pool.
// oneTBB on Linux; a std::thread pool where oneTBB is not available (the Windows build).
#pragma once

#include <cstdint>
#include <functional>

namespace lumivane::standalone {

// Which pool runs the blocks. kTbb is the default where oneTBB is built in; without it, kTbb runs
// on the thread pool too, so callers need not know the build.
enum class ParallelBackend { kTbb, kThreadPool };

ParallelBackend DefaultParallelBackend();

// Calls body(block_begin, block_end) for disjoint blocks covering [begin, end). threads <= 0: all
// cores; 1: on the calling thread. Returns when every block is done; rethrows the first exception.
// Blocks not yet started when a block throws are skipped. Calls may nest and may come from
// several threads at once.
void ParallelFor(std::int64_t begin, std::int64_t end, int threads,
                 const std::function<void(std::int64_t, std::int64_t)>& body);
void ParallelFor(ParallelBackend backend, std::int64_t begin, std::int64_t end, int threads,
                 const std::function<void(std::int64_t, std::int64_t)>& body);

int HardwareThreads();

}  // namespace lumivane::standalone
