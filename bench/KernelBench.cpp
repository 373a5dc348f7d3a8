// Each of the twelve ray kernels over one 1080p frame, run by the standalone host's iterator with
// its real sampler. The kernel record is filled directly: centre in the middle, "Radius" 100,
// "Warp Softness" 50, no rotation, and for the blurred kernels a centre travel that gives 42 samples.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"
#include "kernels/RayKernelParams.h"
#include "kernels/RayKernels.h"
#include "standalone/HostCommand.h"
#include "standalone/HostSettings.h"
#include "standalone/core/UtilCallbacks.h"
#include "standalone/iteration/Iterators.h"
#include "standalone/sampling/Samplers.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::bench {
namespace {

// Times each ray kernel in isolation, with no effect setup or compositing around it. A binding
// picks the world depth, sampler and iterator for a pixel format. From these, KernelFrame builds a
// filled layer, an output world and one parameter record that serves plain and blurred kernels
// alike. KernelOverFrame then runs the kernel over that frame repeatedly, and registration happens
// during static initialisation, before main runs the benchmarks.
template <class DepthT>
struct DepthBinding;
// The primary template has no definition, so a depth without a specialisation fails to compile.
// The three members must agree, because the worlds allocated at kDepth are read by kSample and
// written through kIterate.
template <>
struct DepthBinding<Depth8> {
  static constexpr Depth kDepth = Depth::k8;
  static constexpr auto kSample = &standalone::SubpixelSample8;
  static constexpr auto kIterate = &standalone::Iterate8;
};
template <>
struct DepthBinding<Depth16> {
  static constexpr Depth kDepth = Depth::k16;
  static constexpr auto kSample = &standalone::SubpixelSample16;
  static constexpr auto kIterate = &standalone::Iterate16;
};
template <>
struct DepthBinding<DepthFloat> {
  static constexpr Depth kDepth = Depth::kFloat;
  static constexpr auto kSample = &standalone::SubpixelSampleFloat;
  static constexpr auto kIterate = &standalone::IterateFloat;
};

// The centre moves this far (layer pixels) across the shutter: 60 * 60 * 0.71 > 1681, so 42 samples.
constexpr float kBlurTravel = 60.0f;
// Written straight into the record, not derived from kBlurTravel, so the two must be changed
// together.
constexpr A_long kBlurSamples = 42;

// A command in flight with its settings, a layer to sample and an output to write.
template <class DepthT>
struct KernelFrame {
  using Binding = DepthBinding<DepthT>;

  standalone::HostSettings settings;
  standalone::HostCommand command;
  PF_UtilCallbacks utils = standalone::MakeUtilCallbacks();  // the host's sqrt
  standalone::HostWorld layer;
  standalone::HostWorld output;
  RayKernelParams<DepthT> params{};

  KernelFrame(const FrameSize& size, int threads)
      : layer(Binding::kDepth, size.width, size.height), output(Binding::kDepth, size.width, size.height) {
    settings.threads = threads;
    settings.quality = PF_Quality_HI;
    command.settings = &settings;
    command.in_data.utils = &utils;
    command.in_data.effect_ref = &command;
    command.in_data.width = size.width;
    command.in_data.height = size.height;
    PF_EffectWorld* world = layer.world();
    FillPicture(Binding::kDepth, world->width, world->height, world->data, world->rowbytes);

    // For 1920 by 1080 this gives centre (960, 540), radius about 68.8 and softness about 34.4.
    const RayGeometry g = DefaultGeometry(size);
    params.color_from_source = 1;
    params.color.red = params.color.green = params.color.blue = DepthT::ToChannel(DepthT::kMaxFloat);
    params.brighten_limit = DepthT::kMaxFloat;
    params.px_to_layer_x = 1.0f;
    params.px_to_layer_y = 1.0f;
    // Scales layer pixels to 16.16 fixed point: 1.5 becomes 98304.
    params.layer_to_fixed_x = 65536.0f;
    params.layer_to_fixed_y = 65536.0f;
    params.center_x = g.center_x;
    params.center_y = g.center_y;
    params.radius = g.radius;
    params.intensity = g.intensity;
    params.softness = g.softness;
    params.u_dx = params.v_dy = 1.0f;
    params.v_dx = params.u_dy = 0.0f;
    // Only the centre's x differs between the two ends of the shutter, going from 960 to 1020 at
    // 1080p; every other end value repeats its start.
    params.end_center_x = g.center_x + kBlurTravel;
    params.end_center_y = g.center_y;
    params.end_radius = g.radius;
    params.end_intensity = g.intensity;
    params.end_softness = g.softness;
    params.end_u_dx = params.end_v_dy = 1.0f;
    params.end_v_dx = params.end_u_dy = 0.0f;
    params.blur_samples = kBlurSamples;
    params.blur_step = 1.0f / static_cast<float>(kBlurSamples);
    params.effect_ref = &command;
    params.sampling.src = layer.world();
    params.in_data = &command.in_data;
    params.sample_fn = Binding::kSample;
  }

  PF_Err Run(typename DepthT::IteratePixelFunc kernel) {
    PF_EffectWorld* out = output.world();
    const PF_Rect area{0, 0, out->width, out->height};
    // The source world is null because the kernel gets its pixels through sample_fn from
    // sampling.src; the record travels as the iterator's reference pointer.
    return Binding::kIterate(&command.in_data, 0, out->height, nullptr, &area, &params, kernel, out);
  }
};

template <class DepthT>
void KernelOverFrame(benchmark::State& state, typename DepthT::IteratePixelFunc kernel, int threads) {
  // Built before the timed loop, so allocating the worlds and filling the picture are not
  // measured.
  KernelFrame<DepthT> frame(k1080p, threads);
  for (auto _ : state) {
    const PF_Err err = frame.Run(kernel);
    if (err != PF_Err_NONE) {
      state.SkipWithError("the kernel reported an error");
      break;
    }
    benchmark::DoNotOptimize(frame.output.world()->data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<double>(k1080p.width) * k1080p.height);
}

template <class DepthT>
void RegisterKernel(const char* name, typename DepthT::IteratePixelFunc kernel) {
  const std::string base = std::string("kernel/") + name + "/" + k1080p.name;
  // The choice rests on the name alone: "RoundRaysBlur8" gets a single iteration on one thread,
  // while "RoundRays8" repeats for the minimum time. A blurred kernel registered without "Blur" in
  // its name would take the long way.
  const bool blurred = std::string(name).find("Blur") != std::string::npos;
  RegisterOnceIf(blurred, base + "/threads:1", KernelOverFrame<DepthT>, kernel, 1);
  // A thread count of 0 means all cores, and this run uses the minimum time even for blurred
  // kernels.
  Register(base, KernelOverFrame<DepthT>, kernel, 0);
}

int RegisterKernels() {
  RegisterKernel<Depth8>("RoundRays8", &RoundRays8);
  RegisterKernel<Depth16>("RoundRays16", &RoundRays16);
  RegisterKernel<DepthFloat>("RoundRaysFloat", &RoundRaysFloat);
  RegisterKernel<Depth8>("SquareRays8", &SquareRays8);
  RegisterKernel<Depth16>("SquareRays16", &SquareRays16);
  RegisterKernel<DepthFloat>("SquareRaysFloat", &SquareRaysFloat);
  RegisterKernel<Depth8>("RoundRaysBlur8", &RoundRaysBlur8);
  RegisterKernel<Depth16>("RoundRaysBlur16", &RoundRaysBlur16);
  RegisterKernel<DepthFloat>("RoundRaysBlurFloat", &RoundRaysBlurFloat);
  RegisterKernel<Depth8>("SquareRaysBlur8", &SquareRaysBlur8);
  RegisterKernel<Depth16>("SquareRaysBlur16", &SquareRaysBlur16);
  RegisterKernel<DepthFloat>("SquareRaysBlurFloat", &SquareRaysBlurFloat);
  return 0;
}

// The value is unused; initialising it is what makes the registration run.
const int registered = RegisterKernels();

}  // namespace
}  // namespace lumivane::bench
