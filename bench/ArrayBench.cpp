// The Python module's frame without the interpreter: ArrayRenderer (what Renderer.render runs with
// the GIL released) over an RGBA array into an array of the caller's, against the same frame
// rendered by the host between worlds already filled. The two alternate frame by frame in one
// process, so that both meet the same load; the benchmark's time is the array frame's, and the
// counters give each one's median and the median of their ratios, frame by frame.
//
// The array frame is the host's frame and two passes over the frame: the array's red, green,
// blue, alpha samples turned into the layer's alpha, red, green, blue pixels, and the output
// world's pixels turned back into the array's order. After each pair of frames one of four is
// timed in turn, each after the same host frame so that each meets the caches alike: either pass
// alone, or a plain copy of the same bytes between the same two buffers on the same rows and
// threads. The copies are the floor: the frame no binding of this array format can beat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"
#include "cli/RenderSetup.h"
#include "host/MainEntry.h"
#include "python/ArrayRenderer.h"
#include "standalone/parallel/ParallelFor.h"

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
  const ArrayImage image = python::PackedRgbaImage(pixels.data(), size.height, size.width, type);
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

  // The array's two passes on their own as well, and the floor of each: a copy of its bytes.
  standalone::HostWorld read_layer(depth, size.width, size.height);
  std::vector<Sample> written(samples);
  const std::size_t row_bytes = 4 * sizeof(Sample) * static_cast<std::size_t>(size.width);
  const auto copy_rows = [&](const std::byte* from, std::ptrdiff_t from_stride, std::byte* to,
                             std::ptrdiff_t to_stride) {
    standalone::ParallelFor(0, size.height, 0, [&](std::int64_t first, std::int64_t end) {
      for (std::int64_t y = first; y < end; ++y) {
        std::memcpy(to + y * to_stride, from + y * from_stride, row_bytes);
      }
    });
  };
  const auto* host_pixels = reinterpret_cast<const std::byte*>(host_frame.world()->data);
  const std::ptrdiff_t host_stride = host_frame.world()->rowbytes;
  auto* read_pixels = reinterpret_cast<std::byte*>(read_layer.world()->data);
  const std::ptrdiff_t read_stride = read_layer.world()->rowbytes;
  auto* written_samples = reinterpret_cast<std::byte*>(written.data());
  const std::vector<std::function<void()>> alone = {
      [&] { python::ReadArrayIntoWorld(image, false, read_layer, 0); },
      [&] { copy_rows(image.first, image.row_stride, read_pixels, read_stride); },
      [&] { python::WriteWorldSamples(host_frame, type, cli::AlphaStorage::kStraight, written.data(), 0); },
      [&] { copy_rows(host_pixels, host_stride, written_samples, static_cast<std::ptrdiff_t>(row_bytes)); },
  };

  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  std::vector<double> array_ms, host_ms, ratios, added_ms;
  std::vector<std::vector<double>> alone_ms(alone.size());
  std::size_t turn = 0;
  bool array_first = true;
  for (auto _ : state) {
    // The two frames in either order by turns, so that neither gains by where it falls.
    double array_frame = 0.0, host_frame_ms = 0.0;
    bool failed = false;
    for (int k = 0; k < 2; ++k) {
      const Clock::time_point start = Clock::now();
      if ((k == 0) == array_first) {
        renderer.Render(image, kSeconds, frame.data());
        array_frame = ms(start, Clock::now());
      } else {
        failed = host->RenderFrame(request, &host_frame) != PF_Err_NONE;
        host_frame_ms = ms(start, Clock::now());
      }
    }
    array_first = !array_first;
    if (failed) {
      state.SkipWithError("the host's frame failed");
      break;
    }
    const Clock::time_point end = Clock::now();
    alone[turn]();
    const Clock::time_point done = Clock::now();
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(written.data());
    benchmark::DoNotOptimize(read_pixels);
    benchmark::DoNotOptimize(host_frame.world()->data);
    benchmark::ClobberMemory();
    state.SetIterationTime(array_frame / 1e3);
    array_ms.push_back(array_frame);
    host_ms.push_back(host_frame_ms);
    ratios.push_back(array_frame / host_frame_ms);
    added_ms.push_back(array_frame - host_frame_ms);
    alone_ms[turn].push_back(ms(end, done));
    turn = (turn + 1) % alone.size();
  }
  const double host_median = Median(host_ms);
  const double read_copy = Median(alone_ms[1]);
  const double write_copy = Median(alone_ms[3]);
  state.counters["array_ms"] = Median(array_ms);
  state.counters["host_ms"] = host_median;
  state.counters["ratio"] = Median(ratios);
  // What the array frame adds to the host's, frame by frame: against the two copies, the floor.
  state.counters["added_ms"] = Median(added_ms);
  state.counters["read_ms"] = Median(alone_ms[0]);
  state.counters["read_copy_ms"] = read_copy;
  state.counters["write_ms"] = Median(alone_ms[2]);
  state.counters["write_copy_ms"] = write_copy;
  // What the array frame would take with both passes as fast as copies, against the host's frame.
  state.counters["floor_ratio"] = host_median > 0 ? (host_median + read_copy + write_copy) / host_median : 0.0;
  SetPixelRate(state, static_cast<double>(size.width) * size.height);
}

int RegisterArrays() {
  // About a hundred pairs of 1080p frames (each pass and copy timed after a quarter of them); timed
  // by hand, since each iteration renders both frames.
  constexpr double kPairSeconds = 4.0;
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
