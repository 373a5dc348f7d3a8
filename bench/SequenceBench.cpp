// Image sequences through the command's pipeline: 48 frames of 1920x1080 read, rendered and
// written, beside the same read and write without the effect (the I/O floor), reading alone, and
// oiiotool copying the same files, for a smooth synthetic plate and for the same picture with
// grain; and the peak memory of the command over 48 and 480 frames.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchRegistration.h"
#include "bench/LayerCopy.h"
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

// What the plate shows. A smooth synthetic picture compresses far better than footage: camera
// plates carry sensor grain, which the lossless compressors of EXR and PNG cannot squeeze, so the
// grain plate is the one whose writing costs what a shot's does.
enum class Plate { kRamp, kGrain };

struct Sequence {
  const SequenceFormat* format;
  Plate plate;
  std::string Name() const { return std::string(format->name) + (plate == Plate::kGrain ? "-grain" : ""); }
};

fs::path BenchFolder() { return fs::temp_directory_path() / "lumivane-bench-sequences"; }

std::string FrameName(const std::string& stem, int frame, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s.%04d.%s", stem.c_str(), frame, extension);
  return name;
}

// A well-mixed hash of a sample's index (MurmurHash3's finaliser): the grain is the same on every
// run and machine, and no two samples nearby share a pattern.
std::uint32_t MixBits(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// Grain of one sample: two 16-bit uniforms summed, a triangular spread of +-0.04 (about 4 levels
// of an 8-bit file on average, as grainy footage shows), independent in each colour channel.
float Grain(int frame, int x, int y, int channel) {
  const std::uint32_t index = ((static_cast<std::uint32_t>(frame) * kHeight + static_cast<std::uint32_t>(y)) * kWidth +
                               static_cast<std::uint32_t>(x)) *
                                  4 +
                              static_cast<std::uint32_t>(channel);
  const std::uint32_t bits = MixBits(index);
  const float sum = static_cast<float>(bits & 0xffffu) + static_cast<float>(bits >> 16);
  return 0.04f * (sum / 65535.0f - 1.0f);
}

// A sequence's plate, made on first use and kept between runs: frames that differ (a bright disc
// crossing a soft ramp, with partial alpha), and for the grain plate the same picture with grain
// in its colours (the alpha stays clean, as a matte's would). The long shot repeats the frames
// through links.
std::string PlatePattern(const Sequence& sequence, int frames) {
  const SequenceFormat& format = *sequence.format;
  const fs::path folder = BenchFolder() / (sequence.Name() + "-" + std::to_string(frames));
  const std::string pattern = (folder / (std::string("plate.####.") + format.extension)).string();
  if (fs::exists(folder / FrameName("plate", frames, format.extension))) return pattern;
  fs::create_directories(folder);
  if (frames != kFrames) {
    const std::string short_plate = PlatePattern(sequence, kFrames);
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
        if (sequence.plate == Plate::kGrain) {
          for (int c = 0; c < 3; ++c) p[c] += Grain(frame, x, y, c);
        }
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
std::string OutputPattern(const Sequence& sequence, const char* what) {
  const fs::path folder = BenchFolder() / ("out-" + sequence.Name() + "-" + what);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return (folder / (std::string("out.####.") + sequence.format->extension)).string();
}

// The mean size in megabytes of the files in the folder of `pattern` (a plate or a run's output).
double MeanFileMegabytes(const std::string& pattern) {
  std::uintmax_t bytes = 0;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(pattern).parent_path())) {
    if (!entry.is_regular_file()) continue;
    bytes += entry.file_size();
    ++files;
  }
  return files > 0 ? static_cast<double>(bytes) / files / 1e6 : 0;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_usec);
}

// The CPU time (user and system) of the timed part of every iteration, every thread of the process
// together, and the wall time it took: their ratio says how many cores were busy. CPU time holds
// up better than wall time when other processes share the machine.
class CpuMeter {
 public:
  void Start() {
    wall_start_ = std::chrono::steady_clock::now();
    cpu_start_ = ProcessCpuSeconds();
  }
  void Stop() {
    cpu_seconds_ += ProcessCpuSeconds() - cpu_start_;
    wall_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
  }
  // Adds the CPU time of a child process that ran within the timed part.
  void AddChild(const rusage& usage) { cpu_seconds_ += Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }
  void Report(benchmark::State& state) const {
    if (state.iterations() == 0 || wall_seconds_ <= 0) return;
    state.counters["cpu_s"] = cpu_seconds_ / static_cast<double>(state.iterations());
    state.counters["cores_busy"] = cpu_seconds_ / wall_seconds_;
  }

 private:
  static double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  }
  std::chrono::steady_clock::time_point wall_start_;
  double cpu_start_ = 0;
  double cpu_seconds_ = 0;
  double wall_seconds_ = 0;
};

// What every sequence benchmark reports: rates, CPU time, and the mean sizes of the plate's files
// and of the files written (none for a run that writes nothing).
void ReportSequence(benchmark::State& state, const CpuMeter& meter, const std::string& plate,
                    const std::string& output) {
  SetPixelRate(state, double(kWidth) * kHeight * kFrames);
  state.counters["frames_per_second"] =
      benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  meter.Report(state);
  state.counters["plate_MB"] = MeanFileMegabytes(plate);
  if (!output.empty()) state.counters["out_MB"] = MeanFileMegabytes(output);
}

// The command's render of the whole plate.
void BM_SequenceRender(benchmark::State& state, Sequence sequence) {
  const std::string plate = PlatePattern(sequence, kFrames);
  CpuMeter meter;
  cli::RenderOptions options;
  for (auto _ : state) {
    state.PauseTiming();
    options.input = plate;
    options.output = OutputPattern(sequence, "rays");
    options.bits = sequence.format->bits;
    options.quiet = true;
    options.settings = {"radius=100", "intensity=100"};
    state.ResumeTiming();
    meter.Start();
    cli::RunRender(options, &MainEntry);
    meter.Stop();
  }
  ReportSequence(state, meter, plate, options.output);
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
void BM_SequenceCopy(benchmark::State& state, Sequence sequence, bool write) {
  const SequenceFormat* format = sequence.format;
  const std::string plate = PlatePattern(sequence, kFrames);
  standalone::HostSettings settings;
  settings.SetFrameRate(24);
  CpuMeter meter;
  std::string output;
  for (auto _ : state) {
    state.PauseTiming();
    output = OutputPattern(sequence, write ? "copy" : "read");
    state.ResumeTiming();
    meter.Start();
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
        [](const cli::OutputFrame&, const HostWorld& layer, HostWorld& out) { CopyLayerInto(layer, out); },
        write ? static_cast<cli::FrameSink&>(files) : discard, limits, nullptr);
    meter.Stop();
  }
  ReportSequence(state, meter, plate, write ? output : std::string());
}

// Runs a program to its end; its peak resident memory in bytes (0 when it failed), and in `usage`
// what it used.
double RunProgram(const std::vector<std::string>& args, rusage* usage_out = nullptr) {
  std::vector<char*> argv;
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (usage_out != nullptr) *usage_out = usage;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return double(usage.ru_maxrss) * 1024.0;
}

// oiiotool copying the same files, one frame after another (its own threads within a frame).
void BM_OiiotoolCopy(benchmark::State& state, Sequence sequence) {
  const std::string plate = PlatePattern(sequence, kFrames);
  CpuMeter meter;
  std::string output;
  for (auto _ : state) {
    state.PauseTiming();
    output = OutputPattern(sequence, "oiiotool");
    state.ResumeTiming();
    meter.Start();
    // oiiotool reads '#' as four digits each: give it the printf form.
    const auto printf_form = [](std::string path) { return path.replace(path.find("####"), 4, "%04d"); };
    rusage usage{};
    if (RunProgram(
            {"oiiotool", "--frames", "1-" + std::to_string(kFrames), printf_form(plate), "-o", printf_form(output)},
            &usage) == 0) {
      state.SkipWithError("oiiotool is not installed or failed");
      return;
    }
    meter.Stop();
    meter.AddChild(usage);
  }
  ReportSequence(state, meter, plate, output);
}

// The command's peak resident memory over a shot of `frames` frames.
void BM_PeakMemory(benchmark::State& state, Sequence sequence, int frames) {
  const std::string plate = PlatePattern(sequence, frames);
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string output = OutputPattern(sequence, "memory");
    state.ResumeTiming();
    peak = RunProgram(
        {LUMIVANE_EXECUTABLE, "render", plate, "-o", output, "--bits", std::to_string(sequence.format->bits), "-q"});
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
    for (Plate plate : {Plate::kRamp, Plate::kGrain}) {
      const Sequence sequence{format, plate};
      const std::string name = sequence.Name();
      const std::string size = "/1080p/" + std::to_string(kFrames);
      RegisterPlain("sequence/" + name + size, BM_SequenceRender, sequence)->Iterations(3);
      RegisterPlain("sequence/" + name + "-copy" + size, BM_SequenceCopy, sequence, true)->Iterations(3);
      RegisterPlain("sequence/" + name + "-read" + size, BM_SequenceCopy, sequence, false)->Iterations(3);
      RegisterPlain("sequence/" + name + "-oiiotool" + size, BM_OiiotoolCopy, sequence)->Iterations(1);
    }
  }
  for (int frames : {kFrames, kLongShot}) {
    RegisterPlain("sequence/exr/1080p/" + std::to_string(frames) + "/peak-memory", BM_PeakMemory,
                  Sequence{&kExr, Plate::kRamp}, frames)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
}  // namespace lumivane::bench
