// Video through the command's pipeline against its own floor and against the ffmpeg program:
//   video/h264/1080p/120            a 120-frame 1080p H.264 clip in, rays, H.264 out (the defaults)
//   video/h264-transcode/1080p/120  the same decode and encode through the same pipeline, no effect
//   video/h264-decode-encode/...    diagnostic: the decoder's pictures straight to the encoder (no
//                                   RGB, no pipeline), showing what the conversions cost the floor
//   video/ffmpeg-program/h264/...   the ffmpeg program transcoding the clip with the same settings
//   video/h264-grain*/1080p/120     render, floor and ffmpeg program on the same clip with temporal
//                                   grain: footage-like (texture in every block, every frame)
//   video/prores*/2160p/48          the same for ProRes 4444 in and out at 3840x2160, bare and grainy
//   video/peak-rss/h264/1080p/N     the command's peak resident memory for 48 and 480 frames
// The clips are made once per run by the ffmpeg program, in a scratch folder removed at the end.
extern "C" {
#include <libavutil/pixdesc.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchRegistration.h"
#include "bench/LayerCopy.h"
#include "cli/AtomicOutput.h"
#include "cli/RenderCommand.h"
#include "cli/pipeline/RenderPipeline.h"
#include "cli/pipeline/VideoFileSink.h"
#include "cli/pipeline/VideoFileSource.h"
#include "cli/video/FfmpegObjects.h"
#include "cli/video/VideoReader.h"
#include "cli/video/VideoTime.h"
#include "cli/video/VideoWriter.h"
#include "host/MainEntry.h"

namespace lumivane::bench {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() : path_(fs::temp_directory_path() / ("lumivane-video-bench-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

ScratchFolder& Scratch() {
  static ScratchFolder folder;
  return folder;
}

struct RunStats {
  int exit_code = -1;
  double cpu_seconds = 0;  // user and system time of the program
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The user and system time of this process's threads so far.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// What a run cost the cores: a loaded machine changes it far less than the time on the clock.
void SetCpuSeconds(benchmark::State& state, double cpu_seconds) {
  state.counters["cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}

// Runs a program (on PATH) and waits.
RunStats Run(const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return RunStats{WIFEXITED(status) ? WEXITSTATUS(status) : 128, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

struct Codec {
  const char* name;
  std::vector<std::string> ffmpeg_encode;  // the command's default encoder settings, for the ffmpeg program
  const char* extension;
  int width, height;
  // The filter after the moving test pattern: none, or grain that changes every frame.
  const char* texture = "";
};
const Codec kH264{"h264",
                  {"-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                   "bt709", "-color_trc", "bt709", "-color_range", "tv", "-movflags", "+faststart"},
                  ".mp4",
                  1920,
                  1080};
const Codec kProRes{"prores",
                    {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-colorspace", "bt709",
                     "-color_primaries", "bt709", "-color_trc", "bt709"},
                    ".mov",
                    3840,
                    2160};
// The test pattern is flat blocks that cost x264 almost nothing; footage has texture in every block
// and from frame to frame. Temporal grain of strength 4 makes x264 spend about 35 Mbit/s at crf 18
// (180 KB a frame against 43 KB for the bare pattern), within what cameras write at 1080p.
const Codec kH264Grain{"h264-grain", kH264.ffmpeg_encode, ".mp4", 1920, 1080, ",noise=alls=4:allf=t"};
// The same grain at 2160p: ProRes spends its bits where the texture is (about 14 MB a frame
// against 1.9 MB for the bare pattern).
const Codec kProResGrain{"prores-grain", kProRes.ffmpeg_encode, ".mov", 3840, 2160, ",noise=alls=4:allf=t"};

// A clip of `frames` frames of moving test pattern and a tone, in the codec's own container.
const std::string& Clip(const Codec& codec, int frames) {
  static std::map<std::string, std::string> made;
  const std::string key = std::string(codec.name) + std::to_string(frames);
  if (auto found = made.find(key); found != made.end()) return found->second;
  const std::string path = Scratch().File("clip-" + key + codec.extension);
  std::vector<std::string> args{
      "ffmpeg",
      "-nostdin",
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc2=s=" + std::to_string(codec.width) + "x" + std::to_string(codec.height) + ":r=24" + codec.texture,
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:sample_rate=48000",
      "-frames:v",
      std::to_string(frames),
      "-shortest",
      "-c:a",
      "aac"};
  args.insert(args.end(), codec.ffmpeg_encode.begin(), codec.ffmpeg_encode.end());
  args.push_back(path);
  if (Run(args).exit_code != 0) throw std::runtime_error("ffmpeg could not make " + path);
  return made.emplace(key, path).first->second;
}

void SetFrameRate(benchmark::State& state, int frames) {
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What the encoder spent: the output file's kilobytes per frame.
void SetOutputSize(benchmark::State& state, const std::string& output, int frames) {
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(output, error);
  if (!error) state.counters["output_KB_per_frame"] = static_cast<double>(bytes) / 1024.0 / frames;
}

const std::vector<std::string> kRays = {"center=960,540", "radius=100", "intensity=150"};

void RaysThroughVideo(benchmark::State& state, const Codec* codec, int frames) {
  const std::string clip = Clip(*codec, frames);
  cli::RenderOptions options;
  options.input = clip;
  options.output = Scratch().File(std::string("rays") + codec->extension);
  options.settings = kRays;
  options.quiet = true;
  const double cpu_before = ProcessCpuSeconds();
  for (auto _ : state) cli::RunRender(options, &MainEntry);
  SetCpuSeconds(state, ProcessCpuSeconds() - cpu_before);
  SetFrameRate(state, frames);
  SetOutputSize(state, options.output, frames);
}

// The same decode, pipeline and encode as a render, with a copy of the layer for the effect.
void TranscodeThroughPipeline(benchmark::State& state, const Codec* codec, int frames) {
  const std::string clip = Clip(*codec, frames);
  const std::string output = Scratch().File(std::string("transcode") + codec->extension);
  const double cpu_before = ProcessCpuSeconds();
  for (auto _ : state) {
    cli::VideoFileSource source(clip, 0);
    std::vector<cli::OutputFrame> plan;
    const cli::video::HostTimeBase base = cli::video::HostTimeBaseFor(source.info().frame_rate);
    for (int n = 0; n < frames; ++n) {
      plan.push_back(cli::OutputFrame{n, static_cast<A_long>(n * base.time_step), output, n + 1});
    }
    source.Prepare(plan);
    cli::video::VideoOutputFormat format;
    format.frame_rate = source.info().frame_rate;
    format.colour = source.info().colour;
    const cli::RenderStage copy = [](const cli::OutputFrame&, const standalone::HostWorld& layer,
                                     standalone::HostWorld& out) { CopyLayerInto(layer, out); };
    cli::WriteAtomically(output, [&](const std::string& temp) {
      cli::VideoFileSink sink(temp, output, {}, format, source.SoundFor(0, frames - 1, false));
      cli::RunPipeline(plan, source, source.info().natural_depth, copy, sink, cli::PipelineLimits{}, nullptr);
      sink.Finish();
    });
  }
  SetCpuSeconds(state, ProcessCpuSeconds() - cpu_before);
  SetFrameRate(state, frames);
  SetOutputSize(state, output, frames);
}

// The same decoder and encoder as the floor, the decoded YUV pictures handed on unconverted.
void DecodeEncodeWithoutConversion(benchmark::State& state, const Codec* codec, int frames) {
  const std::string clip = Clip(*codec, frames);
  const std::string output = Scratch().File(std::string("decode-encode") + codec->extension);
  const double cpu_before = ProcessCpuSeconds();
  for (auto _ : state) {
    cli::video::VideoReader reader(clip);
    cli::video::VideoOutputFormat format;
    format.width = reader.info().width;
    format.height = reader.info().height;
    format.frame_rate = reader.info().frame_rate;
    format.colour = reader.info().colour;
    format.depth = reader.info().natural_depth;
    // ProRes 4444 decodes to 12 bits and its encoder takes 10: there the pictures cannot pass on
    // unconverted, and there is no such figure.
    const AVPixelFormat decoded = static_cast<AVPixelFormat>(reader.DecodeFrame(0).format);
    const AVPixelFormat taken = cli::video::VideoWriter::Check(output, {}, format).pixel_format;
    if (decoded != taken) {
      state.SkipWithError((std::string("the decoder gives ") + av_get_pix_fmt_name(decoded) + ", the encoder takes " +
                           av_get_pix_fmt_name(taken))
                              .c_str());
      break;
    }
    cli::WriteAtomically(output, [&](const std::string& temp) {
      cli::video::VideoWriter writer(temp, output, {}, format, cli::video::AudioCopy{clip, 0, 0, {1, 1}, false},
                                     [](const std::string&) {});
      for (int n = 0; n < frames; ++n) writer.WritePicture(reader.DecodeFrame(n));
      writer.Finish();
    });
  }
  SetCpuSeconds(state, ProcessCpuSeconds() - cpu_before);
  SetFrameRate(state, frames);
}

void FfmpegProgram(benchmark::State& state, const Codec* codec, int frames) {
  const std::string clip = Clip(*codec, frames);
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip};
  args.insert(args.end(), codec->ffmpeg_encode.begin(), codec->ffmpeg_encode.end());
  const std::string output = Scratch().File(std::string("ffmpeg") + codec->extension);
  args.insert(args.end(), {"-c:a", "copy", output});
  double cpu_seconds = 0;
  for (auto _ : state) {
    const RunStats run = Run(args);
    if (run.exit_code != 0) state.SkipWithError("the ffmpeg program failed");
    cpu_seconds += run.cpu_seconds;
  }
  SetCpuSeconds(state, cpu_seconds);
  SetFrameRate(state, frames);
  SetOutputSize(state, output, frames);
}

// The command's peak resident memory, as GNU time reports it: a child forked from this process
// would count the pages it shares with it before its exec.
void PeakMemory(benchmark::State& state, const Codec* codec, int frames) {
  const std::string clip = Clip(*codec, frames);
  const std::string report = Scratch().File("peak-rss.txt");
  std::vector<std::string> args{"/usr/bin/time",
                                "-f",
                                "%M",
                                "-o",
                                report,
                                LUMIVANE_EXECUTABLE,
                                "render",
                                clip,
                                "-o",
                                Scratch().File(std::string("rss") + codec->extension),
                                "-q"};
  for (const std::string& setting : kRays) args.insert(args.end(), {"--set", setting});
  double peak_kib = 0;
  for (auto _ : state) {
    if (Run(args).exit_code != 0) state.SkipWithError("the render failed");
    std::ifstream in(report);
    in >> peak_kib;
  }
  state.counters["peak_rss_MB"] = peak_kib / 1024.0;
  SetFrameRate(state, frames);
}

const bool kRegistered = [] {
  cli::video::LogFfmpegErrorsOnly();
  // Each of these takes seconds: one timed iteration each.
  RegisterPlain("video/h264/1080p/120", RaysThroughVideo, &kH264, 120)->Iterations(1);
  RegisterPlain("video/h264-transcode/1080p/120", TranscodeThroughPipeline, &kH264, 120)->Iterations(1);
  RegisterPlain("video/h264-decode-encode/1080p/120", DecodeEncodeWithoutConversion, &kH264, 120)->Iterations(1);
  RegisterPlain("video/ffmpeg-program/h264/1080p/120", FfmpegProgram, &kH264, 120)->Iterations(1);
  RegisterPlain("video/h264-grain/1080p/120", RaysThroughVideo, &kH264Grain, 120)->Iterations(1);
  RegisterPlain("video/h264-grain-transcode/1080p/120", TranscodeThroughPipeline, &kH264Grain, 120)->Iterations(1);
  RegisterPlain("video/ffmpeg-program/h264-grain/1080p/120", FfmpegProgram, &kH264Grain, 120)->Iterations(1);
  RegisterPlain("video/prores/2160p/48", RaysThroughVideo, &kProRes, 48)->Iterations(1);
  RegisterPlain("video/prores-transcode/2160p/48", TranscodeThroughPipeline, &kProRes, 48)->Iterations(1);
  RegisterPlain("video/prores-decode-encode/2160p/48", DecodeEncodeWithoutConversion, &kProRes, 48)->Iterations(1);
  RegisterPlain("video/ffmpeg-program/prores/2160p/48", FfmpegProgram, &kProRes, 48)->Iterations(1);
  RegisterPlain("video/prores-grain/2160p/48", RaysThroughVideo, &kProResGrain, 48)->Iterations(1);
  RegisterPlain("video/prores-grain-transcode/2160p/48", TranscodeThroughPipeline, &kProResGrain, 48)->Iterations(1);
  RegisterPlain("video/ffmpeg-program/prores-grain/2160p/48", FfmpegProgram, &kProResGrain, 48)->Iterations(1);
  RegisterPlain("video/peak-rss/h264/1080p/48", PeakMemory, &kH264, 48)->Iterations(1);
  RegisterPlain("video/peak-rss/h264/1080p/480", PeakMemory, &kH264, 480)->Iterations(1);
  return true;
}();

}  // namespace
}  // namespace lumivane::bench
