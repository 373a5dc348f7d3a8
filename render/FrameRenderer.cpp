#include "render/FrameRenderer.h"

#include <cstdint>

#include "host/HostError.h"
#include "kernels/RayKernelParams.h"
#include "kernels/RayKernels.h"
#include "params/ParamIndex.h"
#include "params/ParamReaders.h"
#include "render/CompositeSource.h"
#include "render/MotionBlurPlan.h"
#include "render/RenderScale.h"
#include "render/Saturate.h"
#include "render/ShutterTimes.h"

namespace lumivane {
namespace {

// What the frame renderer does differently at each depth.
struct Render8 {
  using Depth = Depth8;
  static constexpr float kBrightenLimitOn = 255.0f;
  static constexpr float kBrightenLimitOff = 2550000.0f;
  static constexpr Depth::IteratePixelFunc kRound = RoundRays8;
  static constexpr Depth::IteratePixelFunc kSquare = SquareRays8;
  static constexpr Depth::IteratePixelFunc kRoundBlur = RoundRaysBlur8;
  static constexpr Depth::IteratePixelFunc kSquareBlur = SquareRaysBlur8;

  static PF_Pixel8 ReadColor(RenderContext& c, A_long time) {
    return ReadColor8(c.in_data, kParamColor, time, c.in_data->time_step, c.in_data->time_scale);
  }
  static Depth::SampleFunc Sampler(RenderContext& c) { return c.suites.Sampling8().subpixel_sample; }
  static PF_Err Iterate(RenderContext& c, A_long progress_end, void* refcon, Depth::IteratePixelFunc kernel) {
    return c.in_data->utils->iterate(c.in_data, 0, progress_end, nullptr, &c.output->extent_hint, refcon, kernel,
                                     c.output);
  }
};

struct Render16 {
  using Depth = Depth16;
  static constexpr float kBrightenLimitOn = 32768.0f;
  static constexpr float kBrightenLimitOff = 327680000.0f;
  static constexpr Depth::IteratePixelFunc kRound = RoundRays16;
  static constexpr Depth::IteratePixelFunc kSquare = SquareRays16;
  static constexpr Depth::IteratePixelFunc kRoundBlur = RoundRaysBlur16;
  static constexpr Depth::IteratePixelFunc kSquareBlur = SquareRaysBlur16;

  static PF_Pixel16 ReadColor(RenderContext& c, A_long time) {
    return ReadColor16(c, kParamColor, time, c.in_data->time_step, c.in_data->time_scale);
  }
  static Depth::SampleFunc Sampler(RenderContext& c) { return c.suites.Sampling16().subpixel_sample16; }
  static PF_Err Iterate(RenderContext& c, A_long progress_end, void* refcon, Depth::IteratePixelFunc kernel) {
    return c.in_data->utils->iterate16(c.in_data, 0, progress_end, nullptr, &c.output->extent_hint, refcon, kernel,
                                       c.output);
  }
};

struct RenderFloat {
  using Depth = DepthFloat;
  static constexpr float kBrightenLimitOn = 1.0f;
  static constexpr float kBrightenLimitOff = 10000.0f;
  static constexpr Depth::IteratePixelFunc kRound = RoundRaysFloat;
  static constexpr Depth::IteratePixelFunc kSquare = SquareRaysFloat;
  static constexpr Depth::IteratePixelFunc kRoundBlur = RoundRaysBlurFloat;
  static constexpr Depth::IteratePixelFunc kSquareBlur = SquareRaysBlurFloat;

  static PF_PixelFloat ReadColor(RenderContext& c, A_long time) {
    return ReadColorFloat(c, kParamColor, time, c.in_data->time_step, c.in_data->time_scale);
  }
  static Depth::SampleFunc Sampler(RenderContext& c) { return c.suites.SamplingFloat().subpixel_sample_float; }
  // The float iterator's suite lives for this one call only: its own cache releases it on return,
  // also when the call fails or a failure is thrown.
  static PF_Err Iterate(RenderContext& c, A_long progress_end, void* refcon, Depth::IteratePixelFunc kernel) {
    SuiteCache iteration_suites(c.in_data->pica_basicP);
    return iteration_suites.IterateFloat().iterate(c.in_data, 0, progress_end, nullptr, &c.output->extent_hint,
                                                   refcon, kernel, c.output);
  }
};

// The values read at one shutter time that shape the rays.
struct RayInputs {
  double radius;     // "Radius", percent
  double direction;  // degrees
  double center_x;   // the host's point, current pixel grid
  double center_y;
  double intensity;  // percent
  double softness;   // percent
};

// The rays' geometry at one shutter time, in layer units.
struct RayGeometry {
  float center_x, center_y, radius, intensity, softness;
  float u_dx, v_dx, u_dy, v_dy;
};

RayGeometry MakeGeometry(const RayInputs& in, const RenderScale& scale, double diagonal, const PF_InData& in_data) {
  RayGeometry g{};
  g.center_x = static_cast<float>(in.center_x * scale.inv_scale_x);
  g.center_y = static_cast<float>(in.center_y * scale.inv_scale_y);
  const double angle = in.direction * -0.017453292519943295;
  const float c = static_cast<float>(in_data.utils->ansi.cos(angle));
  const float s = static_cast<float>(in_data.utils->ansi.sin(angle));
  g.u_dx = c;
  g.v_dx = s;
  g.u_dy = -s;
  g.v_dy = c;
  const double radius_fraction = (in.radius * 0.01) * 0.03125;
  g.radius = static_cast<float>(diagonal * radius_fraction);
  const double softness = static_cast<double>(g.radius) * (in.softness * 0.01);
  g.softness = static_cast<float>(softness + 1e-5);
  g.intensity = static_cast<float>(in.intensity * 0.01);
  return g;
}

// The layer's diagonal in layer units; independent of downsampling and time.
double LayerDiagonal(const PF_InData& in_data, const RenderScale& scale) {
  const double height = static_cast<double>(in_data.height);
  const double width = static_cast<double>(in_data.width) / scale.inv_pixel_aspect;
  const double sum = height * height + width * width;
  return in_data.utils->ansi.sqrt(sum);
}

// The negated origin times 65536, in unsigned arithmetic (no overflow for any origin).
A_long InputOffset(A_long origin) {
  return static_cast<A_long>((0u - static_cast<std::uint32_t>(origin)) << 16);
}

template <class Params> void SetStart(Params& p, const RayGeometry& g) {
  p.center_x = g.center_x;
  p.center_y = g.center_y;
  p.radius = g.radius;
  p.intensity = g.intensity;
  p.softness = g.softness;
  p.u_dx = g.u_dx;
  p.v_dx = g.v_dx;
  p.u_dy = g.u_dy;
  p.v_dy = g.v_dy;
}

template <class Params> void SetEnd(Params& p, const RayGeometry& g) {
  p.end_center_x = g.center_x;
  p.end_center_y = g.center_y;
  p.end_radius = g.radius;
  p.end_intensity = g.intensity;
  p.end_softness = g.softness;
  p.end_u_dx = g.u_dx;
  p.end_v_dx = g.v_dx;
  p.end_u_dy = g.u_dy;
  p.end_v_dy = g.v_dy;
}

template <class Traits> PF_Err RenderFrameOf(RenderContext& context) {
  using Depth = typename Traits::Depth;
  PF_InData* in_data = context.in_data;
  const A_long time_step = in_data->time_step;
  const A_u_long time_scale = in_data->time_scale;

  const RenderScale scale = MakeRenderScale(*in_data);
  const ShutterTimes times = MakeShutterTimes(*in_data);
  const bool blur_considered = in_data->shutter_angle != 0;

  // The ten reads at the shutter's opening, in this order.
  RayInputs start{};
  start.radius = ReadFixed(in_data, kParamRadius, times.start, time_step, time_scale);
  start.direction = ReadFixed(in_data, kParamDirection, times.start, time_step, time_scale);
  const PointValue center = ReadPoint(in_data, kParamCenter, times.start, time_step, time_scale);
  start.center_x = center.x;
  start.center_y = center.y;
  start.intensity = ReadFixed(in_data, kParamIntensity, times.start, time_step, time_scale);
  const A_long shape = ReadInt(in_data, kParamShape, times.start, time_step, time_scale);
  const A_long color_from_source = ReadInt(in_data, kParamColorFromSource, times.start, time_step, time_scale);
  start.softness = ReadFixed(in_data, kParamWarpSoftness, times.start, time_step, time_scale);
  const A_long transfer_mode = ReadInt(in_data, kParamTransferMode, times.start, time_step, time_scale);
  const A_long allow_brightening = ReadInt(in_data, kParamAllowBrightening, times.start, time_step, time_scale);
  const typename Depth::Pixel color = Traits::ReadColor(context, times.start);

  RayKernelParams<Depth> params{};
  params.color = color;
  params.color_from_source = color_from_source != 0;
  params.brighten_limit = allow_brightening != 0 ? Traits::kBrightenLimitOn : Traits::kBrightenLimitOff;
  if (context.smart_extra != nullptr) {
    params.out_origin_x = context.output->origin_x;
    params.out_origin_y = context.output->origin_y;
    params.in_offset_x = InputOffset(context.input->origin_x);
    params.in_offset_y = InputOffset(context.input->origin_y);
  }
  const double diagonal = LayerDiagonal(*in_data, scale);
  SetStart(params, MakeGeometry(start, scale, diagonal, *in_data));
  params.px_to_layer_x = scale.inv_scale_x_f;
  params.px_to_layer_y = scale.inv_scale_y_f;
  params.layer_to_fixed_x = scale.fixed_scale_x_f;
  params.layer_to_fixed_y = scale.fixed_scale_y_f;
  params.effect_ref = in_data->effect_ref;
  params.sampling.src = context.input;
  params.in_data = in_data;
  params.sample_fn = Traits::Sampler(context);

  bool blurred = false;
  if (blur_considered) {
    RayInputs end{};
    end.radius = ReadFixed(in_data, kParamRadius, times.end, time_step, time_scale);
    const PointValue end_center = ReadPoint(in_data, kParamCenter, times.end, time_step, time_scale);
    end.center_x = end_center.x;
    end.center_y = end_center.y;
    end.direction = ReadFixed(in_data, kParamDirection, times.end, time_step, time_scale);
    end.intensity = ReadFixed(in_data, kParamIntensity, times.end, time_step, time_scale);
    end.softness = ReadFixed(in_data, kParamWarpSoftness, times.end, time_step, time_scale);
    SetEnd(params, MakeGeometry(end, scale, diagonal, *in_data));

    const float dx = (params.end_center_x - params.center_x) * scale.scale_x_f;
    const float dy = (params.end_center_y - params.center_y) * scale.scale_y_f;
    const float travel = SquaredTravel(dx, dy, shape == kShapeSquare, start.direction, end.direction);
    const A_long samples = BlurSampleCount(travel, in_data->utils->ansi.sqrt);
    if (samples >= 2) {
      blurred = true;
      params.blur_samples = samples;
      params.blur_step = 1.0f / static_cast<float>(samples);
    }
  }

  typename Depth::IteratePixelFunc kernel = nullptr;
  if (shape == kShapeRound) kernel = blurred ? Traits::kRoundBlur : Traits::kRound;
  if (shape == kShapeSquare) kernel = blurred ? Traits::kSquareBlur : Traits::kSquare;

  if (kernel != nullptr) {
    const PF_Rect& area = context.output->extent_hint;
    const A_long progress_end = SaturateToInt32(static_cast<std::int64_t>(area.bottom) - area.top);
    const PF_Err err = Traits::Iterate(context, progress_end, &params, kernel);
    if (err != PF_Err_NONE) return err;
  }
  return CompositeSource(in_data, context.input, context.output, context.smart_extra != nullptr, transfer_mode,
                         PF_Err_NONE);
}

}  // namespace

PF_Err RenderFrame8(RenderContext& context) { return RenderFrameOf<Render8>(context); }
PF_Err RenderFrame16(RenderContext& context) { return RenderFrameOf<Render16>(context); }
PF_Err RenderFrameFloat(RenderContext& context) { return RenderFrameOf<RenderFloat>(context); }

}  // namespace lumivane
