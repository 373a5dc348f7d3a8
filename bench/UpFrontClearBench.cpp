// What a reused output frame cost before the effect ran, when the host zeroed the whole world up
// front (streaming stores, rows in parallel on every core): the work the host now spares by
// zeroing each row as its first operation reaches it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"
#include "standalone/parallel/ParallelFor.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::bench {
namespace {

void UpFrontClear(benchmark::State& state, Depth depth, FrameSize size) {
  standalone::HostWorld frame(depth, size.width, size.height);
  for (auto _ : state) {
    standalone::ParallelFor(0, size.height, 0, [&](std::int64_t first_row, std::int64_t end_row) {
      frame.ClearRows(static_cast<A_long>(first_row), static_cast<A_long>(end_row));
    });
    benchmark::DoNotOptimize(frame.world()->data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<double>(size.width) * size.height);
}

const int registered = (RegisterPerDepthAndSize("clear/up-front", UpFrontClear), 0);

}  // namespace
}  // namespace lumivane::bench
