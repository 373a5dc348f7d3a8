// The bandwidth floor: one frame copied with every core, rows split into blocks as the host splits them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <vector>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"

namespace lumivane::bench {
namespace {

// Fills the source picture once, then times only the parallel copy into a second buffer of equal
// size and reports both pixels and bytes per second. The constant at the end registers it during
// static initialisation, before main runs.
void FloorMemcpy(benchmark::State& state, Depth depth, FrameSize size) {
  const std::size_t row_bytes = standalone::BytesPerPixel(depth) * static_cast<std::size_t>(size.width);
  std::vector<unsigned char> source(row_bytes * static_cast<std::size_t>(size.height));
  std::vector<unsigned char> target(source.size());
  FillPicture(depth, size.width, size.height, source.data(), static_cast<std::ptrdiff_t>(row_bytes));
  std::memset(target.data(), 0, target.size());
  tbb::task_arena arena(AllThreads());

  for (auto _ : state) {
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, size.height, 8), [&](const tbb::blocked_range<int>& rows) {
        // Rows are packed without padding: at 1920 pixels of 4 bytes, a block starting at row 8
        // begins at byte 8 * 7680 = 61440. Blocks never share a row, so the tasks need no lock.
        const std::size_t offset = row_bytes * static_cast<std::size_t>(rows.begin());
        std::memcpy(target.data() + offset, source.data() + offset, row_bytes * rows.size());
      });
    });
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<double>(size.width) * size.height);
  // Each copied byte counts once, not once for the read and again for the write.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.size()));
}

const int registered = (RegisterPerDepthAndSize("floor/memcpy", FloorMemcpy), 0);

}  // namespace
}  // namespace lumivane::bench
