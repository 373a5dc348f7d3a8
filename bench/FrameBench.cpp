// Whole frames through the effect's MainEntry on the smart path, as the standalone host renders
// them: pre-render, render, composite. "Radius" 100, "Warp Softness" 50, "Intensity" 100, the
// centre in the middle; for blur42 the centre is keyframed to travel 200 pixels a frame, which over
// half a frame's shutter gives 42 sub-samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"
#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "standalone/params/FixedPoint.h"
#include "standalone/world/HostWorld.h"
#include "standalone/world/SimdLevel.h"

namespace lumivane::bench {
namespace {

enum class Motion { kSingle, kBlur42 };

struct FrameCase {
  Depth depth;
  A_long shape;
  FrameSize size;
  Motion motion;
  A_long transfer_mode;
  int threads;  // 0: all cores
};

standalone::ParamValue FixedValue(double v) {
  standalone::ParamValue value;
  value.fixed = standalone::FixedFromDouble(v);
  return value;
}
standalone::ParamValue ChoiceValue(A_long choice) {
  standalone::ParamValue value;
  value.integer = choice;
  return value;
}
standalone::ParamValue PointValue(double x, double y) {
  standalone::ParamValue value;
  value.x = standalone::FixedFromDouble(x);
  value.y = standalone::FixedFromDouble(y);
  return value;
}

// 24 frames a second; the frame rendered is the one at half a second, where the centre is in the
// middle of the layer.
constexpr double kFramesPerSecond = 24.0;
constexpr double kRenderSeconds = 0.5;
constexpr double kTravelPerFrame = 200.0;
// Frames per level in a sampler-levels run: enough for a steady median, a few seconds in all.
constexpr int kSamplerLevelRounds = 15;

// A host set up for one case: effect loaded, controls set, the layer filled.
struct FrameSetup {
  std::unique_ptr<standalone::Host> host;
  standalone::HostWorld layer;
  standalone::HostWorld output;
  standalone::FrameRequest request;
  const char* error = nullptr;

  explicit FrameSetup(const FrameCase& c, standalone::SimdLevel sampler_level = standalone::BestSimdLevel())
      : host(std::make_unique<standalone::Host>(&MainEntry)),
        layer(c.depth, c.size.width, c.size.height),
        // The world of the previous frame, as every frame of a sequence but the first finds it.
        output(c.depth, c.size.width, c.size.height) {
    PF_EffectWorld* world = layer.world();
    FillPicture(c.depth, world->width, world->height, world->data, world->rowbytes);

    standalone::HostSettings& settings = host->settings();
    settings.SetFrameRate(kFramesPerSecond);
    settings.threads = c.threads;
    settings.quality = PF_Quality_HI;
    settings.simd_level = sampler_level;
    if (c.motion == Motion::kBlur42) settings.shutter_angle = 0x8000;  // half a frame
    if (host->GlobalSetup() != PF_Err_NONE || host->ParamsSetup() != PF_Err_NONE) {
      error = "the effect did not set up";
      return;
    }
    standalone::ParamStore& params = host->params();
    params.SetValue(kParamRadius, FixedValue(100.0));
    params.SetValue(kParamWarpSoftness, FixedValue(50.0));
    params.SetValue(kParamIntensity, FixedValue(100.0));
    params.SetValue(kParamShape, ChoiceValue(c.shape));
    params.SetValue(kParamTransferMode, ChoiceValue(c.transfer_mode));
    const double cx = c.size.width / 2.0;
    const double cy = c.size.height / 2.0;
    if (c.motion == Motion::kBlur42) {
      const double travel = kTravelPerFrame * kFramesPerSecond;  // per second
      params.AddKeyframe(kParamCenter, 0.0, PointValue(cx - travel * kRenderSeconds, cy));
      params.AddKeyframe(kParamCenter, 1.0, PointValue(cx + travel * (1.0 - kRenderSeconds), cy));
    } else {
      params.SetValue(kParamCenter, PointValue(cx, cy));
    }
    request.layer = &layer;
    request.time = static_cast<A_long>(kRenderSeconds * settings.time_scale);
    request.path = standalone::RenderPath::kSmart;
  }
};

void RenderFrames(benchmark::State& state, FrameCase c) {
  FrameSetup setup(c);
  if (setup.error != nullptr) {
    state.SkipWithError(setup.error);
    return;
  }
  for (auto _ : state) {
    if (setup.host->RenderFrame(setup.request, &setup.output) != PF_Err_NONE) {
      state.SkipWithError("the frame failed");
      break;
    }
    benchmark::DoNotOptimize(setup.output.world()->data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<double>(c.size.width) * c.size.height);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The same frame with each sampler level this machine runs, one frame of each in turn, so that a
// change in the machine's load falls on every level alike. One iteration renders a frame at each
// level; the counters are each level's median frame time (<level>_ms) and its ratio to the best
// level's (<level>_ratio).
void RenderFramesAtEachSamplerLevel(benchmark::State& state, FrameCase c) {
  const auto levels = standalone::AvailableSimdLevels();
  std::vector<std::unique_ptr<FrameSetup>> setups;
  for (const standalone::SimdLevel level : levels) {
    setups.push_back(std::make_unique<FrameSetup>(c, level));
    if (setups.back()->error != nullptr) {
      state.SkipWithError(setups.back()->error);
      return;
    }
  }
  std::vector<std::vector<double>> frame_ms(levels.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < setups.size(); ++i) {
      FrameSetup& setup = *setups[i];
      const auto start = std::chrono::steady_clock::now();
      const PF_Err err = setup.host->RenderFrame(setup.request, &setup.output);
      frame_ms[i].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (err != PF_Err_NONE) {
        state.SkipWithError("the frame failed");
        return;
      }
      benchmark::DoNotOptimize(setup.output.world()->data);
      benchmark::ClobberMemory();
    }
  }
  const double best_ms = Median(frame_ms.back());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const std::string name = standalone::SimdLevelName(levels[i]);
    const double ms = Median(frame_ms[i]);
    state.counters[name + "_ms"] = ms;
    state.counters[name + "_ratio"] = ms / best_ms;
  }
  SetPixelRate(state, static_cast<double>(c.size.width) * c.size.height * static_cast<double>(levels.size()));
}

const char* ShapeName(A_long shape) { return shape == kShapeSquare ? "square" : "round"; }
const char* MotionName(Motion motion) { return motion == Motion::kBlur42 ? "blur42" : "single"; }

std::string NameOf(const FrameCase& c) {
  return std::string("frame/") + DepthName(c.depth) + "/" + ShapeName(c.shape) + "/" + c.size.name + "/" +
         MotionName(c.motion);
}

int RegisterFrames() {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (A_long shape : {kShapeRound, kShapeSquare}) {
      for (const FrameSize& size : {k1080p, k2160p}) {
        for (Motion motion : {Motion::kSingle, Motion::kBlur42}) {
          const FrameCase all_cores{depth, shape, size, motion, kTransferNone, 0};
          Register(NameOf(all_cores), RenderFrames, all_cores);
          FrameCase one_thread = all_cores;
          one_thread.threads = 1;
          if (size.width == k1080p.width) {
            RegisterOnceIf(motion == Motion::kBlur42, NameOf(one_thread) + "/threads:1", RenderFrames, one_thread);
          } else if (depth == Depth::k8 && shape == kShapeRound && motion == Motion::kSingle) {
            // The twin of the all-core 2160p frame, for the speed-up over one thread; one frame.
            RegisterOnceIf(true, NameOf(one_thread) + "/threads:1", RenderFrames, one_thread);
          }
        }
      }
    }
  }
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (A_long shape : {kShapeRound, kShapeSquare}) {
      const FrameCase c{depth, shape, k1080p, Motion::kSingle, kTransferNone, 1};
      const std::string name =
          std::string("sampler-levels/") + DepthName(depth) + "/" + ShapeName(shape) + "/1080p/threads:1";
      RegisterPlain(name, RenderFramesAtEachSamplerLevel, c)->Iterations(kSamplerLevelRounds);
    }
  }
  const struct {
    A_long mode;
    const char* name;
  } modes[] = {{kTransferAdd, "add"}, {kTransferLighten, "lighten"}, {kTransferScreen, "screen"}};
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (const auto& mode : modes) {
      const FrameCase c{depth, kShapeRound, k1080p, Motion::kSingle, mode.mode, 0};
      Register(NameOf(c) + "/" + mode.name, RenderFrames, c);
    }
  }
  return 0;
}

const int registered = RegisterFrames();

}  // namespace
}  // namespace lumivane::bench
