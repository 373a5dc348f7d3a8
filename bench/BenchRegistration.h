// How every benchmark here is registered and reports: real time, milliseconds, pixels per second.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchFrame.h"

namespace lumivane::bench {

// Pixels per second over the whole run, `pixels` being one iteration's work.
inline void SetPixelRate(benchmark::State& state, double pixels) {
  state.counters["pixels_per_second"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

template <class Fn, class... Args>
benchmark::internal::Benchmark* Register(const std::string& name, Fn fn, Args... args) {
  return benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Registers `<prefix>/<depth>/<size>` for the three depths and both frame sizes.
template <class Fn>
void RegisterPerDepthAndSize(const std::string& prefix, Fn fn) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (const FrameSize& size : {k1080p, k2160p}) {
      Register(prefix + "/" + DepthName(depth) + "/" + size.name, fn, depth, size);
    }
  }
}

}  // namespace lumivane::bench
