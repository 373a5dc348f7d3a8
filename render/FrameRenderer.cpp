/*
 * Renders one frame of rays at 8 bits, 16 bits or float through a single template, RenderFrameOf,
 * with a traits struct for what differs by depth. The controls are read at the shutter's opening
 * and turned into layer-unit geometry in a parameter record; with the shutter open, a second read
 * at its closing fills the record's end fields and sets the number of sub-samples. The host's
 * iterator then runs the chosen kernel over the output's extent hint, with the record as its
 * refcon. CompositeSource comes last, because it blends the input over what the kernel left in the
 * output.
 */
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

// What the frame renderer does differently at each depth. kKernels holds the kernels by shape
// (Round, Square: ShapeChoice - 1) and motion blur (still, blurred).
struct Render8 {
  using Depth = Depth8;
  // The limit when Allow Brightening is non-zero is the depth's full channel value, and otherwise
  // 10000 times that. The other two depths keep the same ratio, so a change here belongs in all
  // three.
  static constexpr float kBrightenLimitOn = 255.0f;
  static constexpr float kBrightenLimitOff = 2550000.0f;
  static constexpr Depth::IteratePixelFunc kKernels[kShapeCount][2] = {{RoundRays8, RoundRaysBlur8},
                                                                       {SquareRays8, SquareRaysBlur8}};

  static PF_Pixel8 ReadColor(RenderContext& c, A_long time) {
    return ReadColor8(c.in_data, kParamColor, time, c.in_data->time_step, c.in_data->time_scale);
  }
  static Depth::SampleFunc Sampler(RenderContext& c) { return c.suites.Sampling8().subpixel_sample; }
  // No source world is handed to the iterator (the null argument); the input layer travels in the
  // record's `sampling.src` instead.
  static PF_Err Iterate(RenderContext& c, A_long progress_end, void* refcon, Depth::IteratePixelFunc kernel) {
    return c.in_data->utils->iterate(c.in_data, 0, progress_end, nullptr, &c.output->extent_hint, refcon, kernel,
                                     c.output);
  }
};

struct Render16 {
  using Depth = Depth16;
  // Full value in the host's 16-bit pixels is 32768, not 65535.
  static constexpr float kBrightenLimitOn = 32768.0f;
  static constexpr float kBrightenLimitOff = 327680000.0f;
  static constexpr Depth::IteratePixelFunc kKernels[kShapeCount][2] = {{RoundRays16, RoundRaysBlur16},
                                                                       {SquareRays16, SquareRaysBlur16}};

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
  static constexpr Depth::IteratePixelFunc kKernels[kShapeCount][2] = {{RoundRaysFloat, RoundRaysBlurFloat},
                                                                       {SquareRaysFloat, SquareRaysBlurFloat}};

  static PF_PixelFloat ReadColor(RenderContext& c, A_long time) {
    return ReadColorFloat(c, kParamColor, time, c.in_data->time_step, c.in_data->time_scale);
  }
  static Depth::SampleFunc Sampler(RenderContext& c) { return c.suites.SamplingFloat().subpixel_sample_float; }
  // The float iterator's suite lives for this one call only: its own cache releases it on return,
  // also when the call fails or a failure is thrown.
  static PF_Err Iterate(RenderContext& c, A_long progress_end, void* refcon, Depth::IteratePixelFunc kernel) {
    SuiteCache iteration_suites(c.in_data->pica_basicP);
    return iteration_suites.IterateFloat().iterate(c.in_data, 0, progress_end, nullptr, &c.output->extent_hint, refcon,
                                                   kernel, c.output);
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
  // Radius and softness are lengths in the same unit as the centre; intensity is a fraction, 1 for
  // 100 percent.
  float center_x, center_y, radius, intensity, softness;
  // The rotation by the direction: the first pair is the change of u and v along x, the second
  // along y.
  float u_dx, v_dx, u_dy, v_dy;
};

// Used for the shutter's opening and its closing alike, so both ends of a motion blur follow the
// same rule and can be compared field by field.
RayGeometry MakeGeometry(const RayInputs& in, const RenderScale& scale, double diagonal, const PF_InData& in_data) {
  RayGeometry g{};
  g.center_x = static_cast<float>(in.center_x * scale.inv_scale_x);
  g.center_y = static_cast<float>(in.center_y * scale.inv_scale_y);
  // Degrees to radians with the sign turned. A direction of 90 gives a cosine of about 0 and a
  // sine of -1, so u_dx is 0, v_dx -1, u_dy 1 and v_dy 0.
  const double angle = in.direction * -0.017453292519943295;
  const float c = static_cast<float>(in_data.utils->ansi.cos(angle));
  const float s = static_cast<float>(in_data.utils->ansi.sin(angle));
  g.u_dx = c;
  g.v_dx = s;
  g.u_dy = -s;
  g.v_dy = c;
  // 100 percent is 1/32 of the layer's diagonal. A 1920 by 1080 layer with square pixels has a
  // diagonal of about 2202.9, so a Radius of 100 gives about 68.8 units.
  const double radius_fraction = (in.radius * 0.01) * 0.03125;
  g.radius = static_cast<float>(diagonal * radius_fraction);
  // Softness is a percentage of the radius just computed, not of the layer. The small addition
  // keeps it from being exactly 0 when the softness or the radius is 0.
  const double softness = static_cast<double>(g.radius) * (in.softness * 0.01);
  g.softness = static_cast<float>(softness + 1e-5);
  g.intensity = static_cast<float>(in.intensity * 0.01);
  return g;
}

// The layer's diagonal in layer units; independent of downsampling and time.
double LayerDiagonal(const PF_InData& in_data, const RenderScale& scale) {
  // Widened to double before squaring: a side of 50000 squares to 2.5 billion, beyond a signed
  // 32-bit integer. The width alone is divided by the inverse pixel aspect, so with 0.5 a width of
  // 100 counts as 200.
  const double height = static_cast<double>(in_data.height);
  const double width = static_cast<double>(in_data.width) / scale.inv_pixel_aspect;
  const double sum = height * height + width * width;
  return in_data.utils->ansi.sqrt(sum);
}

// The negated origin times 65536, in unsigned arithmetic (no overflow for any origin).
A_long InputOffset(A_long origin) { return static_cast<A_long>((0u - static_cast<std::uint32_t>(origin)) << 16); }

// A template because each depth has its own record type. SetEnd copies the same nine values, so a
// field added to RayGeometry needs a line in both.
template <class Params>
void SetStart(Params& p, const RayGeometry& g) {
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

// Runs only from PlanBlur. With the shutter closed these fields keep the zeros the record was
// created with.
template <class Params>
void SetEnd(Params& p, const RayGeometry& g) {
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

// The controls read at the shutter's opening.
template <class Traits>
struct StartControls {
  RayInputs rays;
  // This and the fields below are read at the opening only and hold for the whole frame; just the
  // RayInputs are read again at the closing.
  A_long shape;
  A_long color_from_source;
  A_long transfer_mode;
  A_long allow_brightening;
  typename Traits::Depth::Pixel color;
};

// The ten reads at the shutter's opening, in this order.
template <class Traits>
StartControls<Traits> ReadStartControls(RenderContext& context, A_long time) {
  PF_InData* in_data = context.in_data;
  const A_long time_step = in_data->time_step;
  const A_u_long time_scale = in_data->time_scale;
  StartControls<Traits> c{};
  c.rays.radius = ReadFixed(in_data, kParamRadius, time, time_step, time_scale);
  c.rays.direction = ReadFixed(in_data, kParamDirection, time, time_step, time_scale);
  const PointValue center = ReadPoint(in_data, kParamCenter, time, time_step, time_scale);
  c.rays.center_x = center.x;
  c.rays.center_y = center.y;
  c.rays.intensity = ReadFixed(in_data, kParamIntensity, time, time_step, time_scale);
  c.shape = ReadInt(in_data, kParamShape, time, time_step, time_scale);
  c.color_from_source = ReadInt(in_data, kParamColorFromSource, time, time_step, time_scale);
  c.rays.softness = ReadFixed(in_data, kParamWarpSoftness, time, time_step, time_scale);
  c.transfer_mode = ReadInt(in_data, kParamTransferMode, time, time_step, time_scale);
  c.allow_brightening = ReadInt(in_data, kParamAllowBrightening, time, time_step, time_scale);
  c.color = Traits::ReadColor(context, time);
  return c;
}

// The record's fields of the frame and of the shutter's opening (all but the sampler and the
// motion blur).
template <class Traits>
void FillRecord(RayKernelParams<typename Traits::Depth>& params, const StartControls<Traits>& start,
                RenderContext& context, const RenderScale& scale, double diagonal) {
  PF_InData* in_data = context.in_data;
  params.color = start.color;
  params.color_from_source = start.color_from_source != 0;
  params.brighten_limit = start.allow_brightening != 0 ? Traits::kBrightenLimitOn : Traits::kBrightenLimitOff;
  // Only the smart path fills the origins; otherwise the four fields stay 0 from the record's
  // initialisation, and both worlds count as starting at the same pixel.
  if (context.smart_extra != nullptr) {
    params.out_origin_x = context.output->origin_x;
    params.out_origin_y = context.output->origin_y;
    // The offset is in 16.16 fixed point: an input origin of -3 gives 196608, which is 3 times
    // 65536.
    params.in_offset_x = InputOffset(context.input->origin_x);
    params.in_offset_y = InputOffset(context.input->origin_y);
  }
  SetStart(params, MakeGeometry(start.rays, scale, diagonal, *in_data));
  params.px_to_layer_x = scale.inv_scale_x_f;
  params.px_to_layer_y = scale.inv_scale_y_f;
  params.layer_to_fixed_x = scale.fixed_scale_x_f;
  params.layer_to_fixed_y = scale.fixed_scale_y_f;
  params.effect_ref = in_data->effect_ref;
  // The rays sample the input layer, so writing the output during the iteration does not change
  // what is sampled. The matching sampler function is set by RenderFrameOf.
  params.sampling.src = context.input;
  params.in_data = in_data;
}

// With the shutter open: the five reads at its closing, the record's end fields, and the number
// of sub-samples. True when the frame is motion-blurred (two sub-samples or more).
template <class Depth>
bool PlanBlur(RayKernelParams<Depth>& params, PF_InData* in_data, A_long end_time, const RayInputs& start, A_long shape,
              const RenderScale& scale, double diagonal) {
  const A_long time_step = in_data->time_step;
  const A_u_long time_scale = in_data->time_scale;
  RayInputs end{};
  // The order differs from the opening's reads: here the centre comes before the direction.
  end.radius = ReadFixed(in_data, kParamRadius, end_time, time_step, time_scale);
  const PointValue end_center = ReadPoint(in_data, kParamCenter, end_time, time_step, time_scale);
  end.center_x = end_center.x;
  end.center_y = end_center.y;
  end.direction = ReadFixed(in_data, kParamDirection, end_time, time_step, time_scale);
  end.intensity = ReadFixed(in_data, kParamIntensity, end_time, time_step, time_scale);
  end.softness = ReadFixed(in_data, kParamWarpSoftness, end_time, time_step, time_scale);
  SetEnd(params, MakeGeometry(end, scale, diagonal, *in_data));

  // Back from layer units to pixels of the current grid, so that travel is measured at the size
  // being rendered: a move of 100 units at a scale of 0.5 counts as 50 pixels. The opening's
  // centre is taken from the record, so FillRecord must have run before.
  const float dx = (params.end_center_x - params.center_x) * scale.scale_x_f;
  const float dy = (params.end_center_y - params.center_y) * scale.scale_y_f;
  // Only the centre's move, the shape and the two directions enter the travel. A change of radius,
  // intensity or softness alone leaves the number of sub-samples as it is.
  const float travel = SquaredTravel(dx, dy, shape == kShapeSquare, start.direction, end.direction);
  const A_long samples = BlurSampleCount(travel, in_data->utils->ansi.sqrt);
  // The end fields are already filled at this point, but the false result selects the still
  // kernel, and `blur_samples` and `blur_step` stay 0.
  if (samples < 2) return false;
  params.blur_samples = samples;
  // The share of one sub-sample in the shutter interval: 4 samples give 0.25.
  params.blur_step = 1.0f / static_cast<float>(samples);
  return true;
}

// The kernel for the shape; none for an unknown Shape, which leaves the output as it was.
template <class Traits>
typename Traits::Depth::IteratePixelFunc ChooseKernel(A_long shape, bool blurred) {
  // Tested before the table is indexed, since a Shape outside the range would read past kKernels.
  if (shape < kShapeRound || shape >= kShapeRound + kShapeCount) return nullptr;
  return Traits::kKernels[shape - kShapeRound][blurred ? 1 : 0];
}

// The kernel over the output's extent hint, through the host's iterator of the depth.
template <class Traits>
PF_Err IterateKernel(RenderContext& context, RayKernelParams<typename Traits::Depth>& params,
                     typename Traits::Depth::IteratePixelFunc kernel) {
  const PF_Rect& area = context.output->extent_hint;
  // Progress runs from 0 to the number of rows. The difference is taken in 64 bits because a far
  // negative top could overflow 32.
  const A_long progress_end = SaturateToInt32(static_cast<std::int64_t>(area.bottom) - area.top);
  // The record passes through the host as an untyped pointer, so the compiler cannot check it
  // against the kernel there. Taking both types from the same Traits is what keeps them matched.
  return Traits::Iterate(context, progress_end, &params, kernel);
}

template <class Traits>
PF_Err RenderFrameOf(RenderContext& context) {
  PF_InData* in_data = context.in_data;
  const RenderScale scale = MakeRenderScale(*in_data);
  const ShutterTimes times = MakeShutterTimes(*in_data);

  const StartControls<Traits> start = ReadStartControls<Traits>(context, times.start);
  // Zeroed at the start, which FillRecord and PlanBlur rely on for the fields they leave alone. It
  // lives on this stack frame, and the iterator gets its address, so it has to stay in scope until
  // the iteration returns.
  RayKernelParams<typename Traits::Depth> params{};
  const double diagonal = LayerDiagonal(*in_data, scale);
  FillRecord(params, start, context, scale, diagonal);
  params.sample_fn = Traits::Sampler(context);
  // With a shutter angle of 0 the right-hand side is not evaluated, so the closing's controls are
  // not read at all.
  const bool blurred =
      in_data->shutter_angle != 0 && PlanBlur(params, in_data, times.end, start.rays, start.shape, scale, diagonal);

  const auto kernel = ChooseKernel<Traits>(start.shape, blurred);
  // Without a kernel the iteration is skipped but the composite still runs, over whatever the
  // output already held.
  if (kernel != nullptr) {
    const PF_Err err = IterateKernel<Traits>(context, params, kernel);
    // A failed or cancelled iteration returns before the composite, so the input is not blended
    // over a partly drawn frame.
    if (err != PF_Err_NONE) return err;
  }
  return CompositeSource(in_data, context.input, context.output, context.smart_extra != nullptr, start.transfer_mode,
                         PF_Err_NONE);
}

}  // namespace

// The depth is fixed by which of these three is called. Nothing here checks it against the worlds,
// so the caller must pick the one that fits their pixels.
PF_Err RenderFrame8(RenderContext& context) { return RenderFrameOf<Render8>(context); }
PF_Err RenderFrame16(RenderContext& context) { return RenderFrameOf<Render16>(context); }
PF_Err RenderFrameFloat(RenderContext& context) { return RenderFrameOf<RenderFloat>(context); }

}  // namespace lumivane
