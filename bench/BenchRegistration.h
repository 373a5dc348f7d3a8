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

// Each benchmark runs for at least a fifth of a second, which keeps the whole run under two minutes.
inline constexpr double kMinSeconds = 0.2;

template <class Fn, class... Args>
benchmark::internal::Benchmark* RegisterPlain(const std::string& name, Fn fn, Args... args) {
  return benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseRealTime()->Unit(benchmark::kMillisecond);
}

template <class Fn, class... Args>
benchmark::internal::Benchmark* Register(const std::string& name, Fn fn, Args... args) {
  return RegisterPlain(name, fn, args...)->MinTime(kMinSeconds);
}

// For runs that take seconds each (42 samples a pixel on one thread): one timed iteration when
// `once`, else as Register.
template <class Fn, class... Args>
benchmark::internal::Benchmark* RegisterOnceIf(bool once, const std::string& name, Fn fn, Args... args) {
  return once ? RegisterPlain(name, fn, args...)->Iterations(1) : Register(name, fn, args...);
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
