// Image sequences through the command's pipeline: 48 frames of 1920x1080 read, rendered and
// written, beside the same read and write without the effect (the I/O floor), reading alone, and
// oiiotool copying the same files; and the peak memory of the command over 48 and 480 frames.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchRegistration.h"
#include "cli/FramePattern.h"
#include "cli/OutputFormat.h"
#include "cli/RenderCommand.h"
#include "cli/pipeline/FramePlan.h"
#include "cli/pipeline/ImageFileSink.h"
#include "cli/pipeline/ImageFileSource.h"
#include "cli/pipeline/RenderPipeline.h"
#include "host/MainEntry.h"

extern char** environ;

namespace lumivane::bench {
namespace {

namespace fs = std::filesystem;
using standalone::HostWorld;

constexpr int kFrames = 48;
constexpr int kLongShot = 480;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct SequenceFormat {
  const char* name;       // in the benchmark's name
  const char* extension;  // of the files
  OIIO::TypeDesc type;    // of the plate's channels
  int bits;               // of the rendered files
};
const SequenceFormat kExr{"exr", "exr", OIIO::TypeDesc::HALF, 16};  // half float, zip
const SequenceFormat kPng{"png", "png", OIIO::TypeDesc::UINT8, 8};

fs::path BenchFolder() { return fs::temp_directory_path() / "lumivane-bench-sequences"; }

std::string FrameName(const std::string& stem, int frame, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s.%04d.%s", stem.c_str(), frame, extension);
  return name;
}

// The plate of a format, made on first use and kept between runs: frames that differ (a bright
// disc crossing a soft ramp, with partial alpha). The long shot repeats them through links.
std::string PlatePattern(const SequenceFormat& format, int frames) {
  const fs::path folder = BenchFolder() / (std::string(format.name) + "-" + std::to_string(frames));
  const std::string pattern = (folder / (std::string("plate.####.") + format.extension)).string();
  if (fs::exists(folder / FrameName("plate", frames, format.extension))) return pattern;
  fs::create_directories(folder);
  if (frames != kFrames) {
    const std::string short_plate = PlatePattern(format, kFrames);
    const fs::path source = fs::path(short_plate).parent_path();
    for (int frame = 1; frame <= frames; ++frame) {
      const fs::path link = folder / FrameName("plate", frame, format.extension);
      fs::remove(link);
      fs::create_symlink(source / FrameName("plate", (frame - 1) % kFrames + 1, format.extension), link);
    }
    return pattern;
  }
  std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4);
  for (int frame = 1; frame <= frames; ++frame) {
    const float cx = 200.0f + 30.0f * frame;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        float* p = &pixels[(std::size_t(y) * kWidth + x) * 4];
        const float d = std::hypot(x - cx, y - 540.0f);
        const float disc = d < 150 ? 1.0f : 0.0f;
        p[0] = 0.2f + 0.6f * x / kWidth + disc * 0.8f;
        p[1] = 0.3f * y / kHeight + disc * 0.5f;
        p[2] = 0.5f - 0.3f * x / kWidth;
        p[3] = disc > 0 ? 1.0f : 0.5f;
      }
    }
    const std::string path = (folder / FrameName("plate", frame, format.extension)).string();
    OIIO::ImageSpec spec(kWidth, kHeight, 4, format.type);
    spec.attribute("compression", "zip");
    if (format.type == OIIO::TypeDesc::UINT8) spec.attribute("oiio:UnassociatedAlpha", 1);
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, spec) || !out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) || !out->close()) {
      throw std::runtime_error("cannot write the benchmark plate " + path);
    }
  }
  return pattern;
}

// A fresh, empty folder for a run's output.
std::string OutputPattern(const SequenceFormat& format, const char* what) {
  const fs::path folder = BenchFolder() / (std::string("out-") + format.name + "-" + what);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return (folder / (std::string("out.####.") + format.extension)).string();
}

// The command's render of the whole plate.
void BM_SequenceRender(benchmark::State& state, const SequenceFormat* format) {
  const std::string plate = PlatePattern(*format, kFrames);
  for (auto _ : state) {
    state.PauseTiming();
    cli::RenderOptions options;
    options.input = plate;
    options.output = OutputPattern(*format, "rays");
    options.bits = format->bits;
    options.quiet = true;
    options.settings = {"radius=100", "intensity=100"};
    state.ResumeTiming();
    cli::RunRender(options, &MainEntry);
  }
  SetPixelRate(state, double(kWidth) * kHeight * kFrames);
  state.counters["frames_per_second"] =
      benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

// A sink that drops every frame: the pipeline's reading alone.
class DiscardingSink : public cli::FrameSink {
 public:
  bool Exists(const cli::OutputFrame&) const override { return false; }
  std::uint64_t Write(const cli::OutputFrame&, const HostWorld&) override { return 0; }
  int ParallelWrites() const override { return 1; }
};

// The same pipeline, the same files and threads, the layer copied instead of rendered; with
// `write` false the frames are dropped instead of written.
void BM_SequenceCopy(benchmark::State& state, const SequenceFormat* format, bool write) {
  const std::string plate = PlatePattern(*format, kFrames);
  standalone::HostSettings settings;
  settings.SetFrameRate(24);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string output = OutputPattern(*format, write ? "copy" : "read");
    state.ResumeTiming();
    cli::ImageFileSource source = cli::ImageFileSource::Sequence(*cli::FramePattern::Find(plate, "input"), 0);
    const std::vector<cli::OutputFrame> frames =
        cli::PlanFrames(output, cli::FrameRange{1, kFrames}, std::nullopt, settings);
    const cli::LayerFormat layer_format = source.Prepare(frames);
    const cli::PipelineLimits limits = cli::PipelineLimitsFor(
        0, std::uint64_t(kWidth) * kHeight * standalone::BytesPerPixel(layer_format.natural_depth));
    cli::ImageFileSink files(cli::ChooseOutputFormat(output, format->bits, layer_format.natural_depth),
                             limits.parallel_writes);
    DiscardingSink discard;
    cli::RunPipeline(
        frames, source, layer_format.natural_depth,
        [](const cli::OutputFrame&, const HostWorld& layer, HostWorld& out) { out = layer; },
        write ? static_cast<cli::FrameSink&>(files) : discard, limits, nullptr);
  }
  SetPixelRate(state, double(kWidth) * kHeight * kFrames);
  state.counters["frames_per_second"] =
      benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

// Runs a program to its end; its peak resident memory in bytes (0 when it failed).
double RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return double(usage.ru_maxrss) * 1024.0;
}

// oiiotool copying the same files, one frame after another (its own threads within a frame).
void BM_OiiotoolCopy(benchmark::State& state, const SequenceFormat* format) {
  const std::string plate = PlatePattern(*format, kFrames);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string output = OutputPattern(*format, "oiiotool");
    state.ResumeTiming();
    // oiiotool reads '#' as four digits each: give it the printf form.
    const auto printf_form = [](std::string path) { return path.replace(path.find("####"), 4, "%04d"); };
    if (RunProgram({"oiiotool", "--frames", "1-" + std::to_string(kFrames), printf_form(plate), "-o",
                    printf_form(output)}) == 0) {
      state.SkipWithError("oiiotool is not installed or failed");
      return;
    }
  }
  SetPixelRate(state, double(kWidth) * kHeight * kFrames);
  state.counters["frames_per_second"] =
      benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

// The command's peak resident memory over a shot of `frames` frames.
void BM_PeakMemory(benchmark::State& state, const SequenceFormat* format, int frames) {
  const std::string plate = PlatePattern(*format, frames);
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string output = OutputPattern(*format, "memory");
    state.ResumeTiming();
    peak =
        RunProgram({LUMIVANE_EXECUTABLE, "render", plate, "-o", output, "--bits", std::to_string(format->bits), "-q"});
    if (peak == 0) {
      state.SkipWithError("the command failed");
      return;
    }
  }
  state.counters["peak_rss_MB"] = peak / 1e6;
  state.counters["frames_per_second"] =
      benchmark::Counter(double(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
  for (const SequenceFormat* format : {&kExr, &kPng}) {
    const std::string name = format->name;
    const std::string size = "/1080p/" + std::to_string(kFrames);
    RegisterPlain("sequence/" + name + size, BM_SequenceRender, format)->Iterations(3);
    RegisterPlain("sequence/" + name + "-copy" + size, BM_SequenceCopy, format, true)->Iterations(3);
    RegisterPlain("sequence/" + name + "-read" + size, BM_SequenceCopy, format, false)->Iterations(3);
    RegisterPlain("sequence/" + name + "-oiiotool" + size, BM_OiiotoolCopy, format)->Iterations(1);
  }
  for (int frames : {kFrames, kLongShot}) {
    RegisterPlain("sequence/exr/1080p/" + std::to_string(frames) + "/peak-memory", BM_PeakMemory, &kExr, frames)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
}  // namespace lumivane::bench
