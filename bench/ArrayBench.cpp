// The Python module's frame without the interpreter: ArrayRenderer (what Renderer.render runs with
// the GIL released) over an RGBA array into an array of the caller's, against the same frame
// rendered by the host between worlds already filled. The two alternate frame by frame in one
// process, so that both meet the same load; the benchmark's time is the array frame's, and the
// counters give each one's median and the median of their ratios, frame by frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"
#include "cli/RenderSetup.h"
#include "host/MainEntry.h"
#include "python/ArrayRenderer.h"

namespace lumivane::bench {
namespace {

using python::ArrayImage;
using python::SampleType;

// lumivane_bench's frame (see FrameBench.cpp) in the command's words.
std::vector<cli::ControlSetting> FrameControls(const FrameSize& size) {
  const std::string center = std::to_string(size.width / 2) + "," + std::to_string(size.height / 2);
  std::vector<cli::ControlSetting> controls;
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"radius", "100"},
                                    {"warp-softness", "50"},
                                    {"intensity", "100"},
                                    {"center", center},
                                    {"shape", "round"},
                                    {"transfer-mode", "none"}}) {
    controls.push_back(cli::ControlSetting{name, std::nullopt, std::nullopt, value});
  }
  return controls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class Sample, class Pixel>
void ArrayAgainstHost(benchmark::State& state, Depth depth, SampleType type, FrameSize size) {
  constexpr double kSeconds = 0.5;
  // The benchmark picture in the host's layer, and the same pixels as an RGBA array.
  standalone::HostWorld layer(depth, size.width, size.height);
  FillPicture(depth, size.width, size.height, layer.world()->data, layer.world()->rowbytes);
  const std::size_t samples = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
  std::vector<Sample> pixels(samples);
  for (int y = 0; y < size.height; ++y) {
    const Pixel* row = layer.Row<Pixel>(y);
    Sample* out = &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) * 4];
    for (int x = 0; x < size.width; ++x, out += 4) {
      out[0] = row[x].red;
      out[1] = row[x].green;
      out[2] = row[x].blue;
      out[3] = row[x].alpha;
    }
  }
  ArrayImage image;
  image.first = reinterpret_cast<const std::byte*>(pixels.data());
  image.height = size.height;
  image.width = size.width;
  image.channels = 4;
  image.channel_stride = sizeof(Sample);
  image.column_stride = 4 * sizeof(Sample);
  image.row_stride = static_cast<std::ptrdiff_t>(4 * sizeof(Sample)) * size.width;
  image.type = type;
  std::vector<Sample> frame(samples);

  cli::RenderOptions options;
  const std::vector<cli::ControlSetting> controls = FrameControls(size);
  python::ArrayRenderer renderer(&MainEntry, options, controls, false);
  const standalone::HostSettings settings = cli::HostSettingsFor(options);
  const std::unique_ptr<standalone::Host> host =
      python::PreparedHost(&MainEntry, settings, controls, size.width, size.height, depth);
  standalone::HostWorld host_frame(depth, size.width, size.height);
  standalone::FrameRequest request;
  request.layer = &layer;
  request.time = cli::TicksAt(kSeconds, settings);
  request.path = standalone::RenderPath::kSmart;

  // The first frame of each sets up its worlds.
  renderer.Render(image, kSeconds, frame.data());
  if (host->RenderFrame(request, &host_frame) != PF_Err_NONE) {
    state.SkipWithError("the host's frame failed");
    return;
  }
  // The two must give the same frame for the comparison to mean anything.
  for (int y = 0; y < size.height; ++y) {
    const Pixel* row = host_frame.Row<Pixel>(y);
    const Sample* given = &frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) * 4];
    for (int x = 0; x < size.width; ++x, given += 4) {
      if (given[0] != row[x].red || given[1] != row[x].green || given[2] != row[x].blue || given[3] != row[x].alpha) {
        state.SkipWithError("the array's frame is not the host's");
        return;
      }
    }
  }

  // The array's two passes on their own as well: into a layer, and a frame out into an array.
  standalone::HostWorld read_layer(depth, size.width, size.height);
  std::vector<Sample> written(samples);

  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  std::vector<double> array_ms, host_ms, ratios, read_ms, write_ms;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    renderer.Render(image, kSeconds, frame.data());
    const Clock::time_point middle = Clock::now();
    if (host->RenderFrame(request, &host_frame) != PF_Err_NONE) {
      state.SkipWithError("the host's frame failed");
      break;
    }
    const Clock::time_point end = Clock::now();
    python::ReadArrayIntoWorld(image, false, read_layer, 0);
    const Clock::time_point read = Clock::now();
    python::WriteWorldSamples(host_frame, type, cli::AlphaStorage::kStraight, written.data(), 0);
    const Clock::time_point write = Clock::now();
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(written.data());
    benchmark::DoNotOptimize(host_frame.world()->data);
    benchmark::ClobberMemory();
    state.SetIterationTime(ms(start, middle) / 1e3);
    array_ms.push_back(ms(start, middle));
    host_ms.push_back(ms(middle, end));
    ratios.push_back(ms(start, middle) / ms(middle, end));
    read_ms.push_back(ms(end, read));
    write_ms.push_back(ms(read, write));
  }
  state.counters["array_ms"] = Median(array_ms);
  state.counters["host_ms"] = Median(host_ms);
  state.counters["ratio"] = Median(ratios);
  state.counters["read_ms"] = Median(read_ms);
  state.counters["write_ms"] = Median(write_ms);
  SetPixelRate(state, static_cast<double>(size.width) * size.height);
}

int RegisterArrays() {
  // About forty pairs of 1080p frames; timed by hand, since each iteration renders both frames.
  constexpr double kPairSeconds = 2.0;
  const auto paired = [&](const char* name, auto fn, Depth depth, SampleType type) {
    benchmark::RegisterBenchmark(name, fn, depth, type, k1080p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(kPairSeconds);
  };
  paired("python/array/8/1080p", ArrayAgainstHost<std::uint8_t, PF_Pixel8>, Depth::k8, SampleType::k8);
  paired("python/array/32/1080p", ArrayAgainstHost<float, PF_PixelFloat>, Depth::kFloat, SampleType::kFloat);
  return 0;
}

const int registered = RegisterArrays();

}  // namespace
}  // namespace lumivane::bench
