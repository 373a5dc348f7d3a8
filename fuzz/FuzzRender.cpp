// Renders one frame through MainEntry and the standalone host, with every control value, host
// setting and world taken from the input bytes. Values go straight into the host's parameter
// records, past the range checks a user's edits meet: the effect must survive whatever a host
// hands it (extreme 16.16 values, unknown popup choices, NaN colours, keyframes at the shutter
// ends), any one host callback failing, and any text left in the about box's buffer (all 256
// bytes, unterminated, included), at every depth, on both render paths, in draft and best quality.
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"

namespace {

using lumivane::standalone::FaultPlan;
using lumivane::standalone::FrameRequest;
using lumivane::standalone::Host;
using lumivane::standalone::HostCallback;
using lumivane::standalone::HostParam;
using lumivane::standalone::HostWorld;
using lumivane::standalone::Keyframe;
using lumivane::standalone::ParamValue;
using lumivane::standalone::PixelDepth;
using lumivane::standalone::RenderPath;

constexpr std::int32_t kInt32Edges[] = {0,
                                        1,
                                        -1,
                                        0x10000,
                                        -0x10000,
                                        0x8000,
                                        std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int32_t>::min(),
                                        0x27100000,
                                        0x01900000,
                                        0x00640000,
                                        0x7FFF0000,
                                        -0x7FFF0000};

std::int32_t ConsumeInt32(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.PickValueInArray(kInt32Edges);
  return in.ConsumeIntegral<std::int32_t>();
}

// Any bit pattern: NaN, infinities, denormals and negative values included.
float ConsumeFloatBits(FuzzedDataProvider& in) {
  const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

ParamValue ConsumeValue(FuzzedDataProvider& in, PF_ParamType type) {
  ParamValue value;
  switch (type) {
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
      value.fixed = ConsumeInt32(in);
      break;
    case PF_Param_POINT:
      value.x = ConsumeInt32(in);
      value.y = ConsumeInt32(in);
      break;
    case PF_Param_POPUP:
    case PF_Param_CHECKBOX:
      value.integer = in.ConsumeBool() ? in.ConsumeIntegralInRange<A_long>(-1, 6) : in.ConsumeIntegral<A_long>();
      break;
    case PF_Param_COLOR:
      value.color = {in.ConsumeIntegral<A_u_char>(), in.ConsumeIntegral<A_u_char>(), in.ConsumeIntegral<A_u_char>(),
                     in.ConsumeIntegral<A_u_char>()};
      value.has_float_color = in.ConsumeBool();
      if (value.has_float_color) {
        value.float_color = {ConsumeFloatBits(in), ConsumeFloatBits(in), ConsumeFloatBits(in), ConsumeFloatBits(in)};
      }
      break;
    default:
      break;
  }
  return value;
}

// Shutter ends in host ticks, formed in 64 bits so that any angle and phase give a defined time.
double TicksToSeconds(std::int64_t ticks, A_u_long time_scale) {
  return static_cast<double>(ticks) / static_cast<double>(time_scale);
}

void FillLayer(FuzzedDataProvider& in, HostWorld& layer) {
  auto* bytes = static_cast<unsigned char*>(layer.world()->data);
  const std::size_t row_bytes =
      static_cast<std::size_t>(layer.width()) * lumivane::standalone::BytesPerPixel(layer.depth());
  for (A_long y = 0; y < layer.height(); ++y) {
    const std::vector<unsigned char> row = in.ConsumeBytes<unsigned char>(row_bytes);
    if (!row.empty())
      std::memcpy(bytes + static_cast<std::ptrdiff_t>(y) * layer.world()->rowbytes, row.data(), row.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);

  Host host(&MainEntry);
  auto& settings = host.settings();
  settings.threads = 1;
  constexpr PF_SpecVersion kVersions[] = {{13, 0}, {12, 11}, {12, 10}, {11, 3}};
  settings.api_version = in.PickValueInArray(kVersions);
  settings.time_step = in.ConsumeIntegralInRange<A_long>(1000, 16383);
  settings.time_scale = static_cast<A_u_long>(settings.time_step) * in.ConsumeIntegralInRange<A_u_long>(1, 60);
  settings.shutter_angle = ConsumeInt32(in);
  settings.shutter_phase = ConsumeInt32(in);
  settings.pixel_aspect_ratio = {in.ConsumeIntegralInRange<A_long>(1, 40), in.ConsumeIntegralInRange<A_u_long>(1, 40)};
  // Reductions the host accepts: num / den in (0, 1].
  const A_u_long den_x = in.ConsumeIntegralInRange<A_u_long>(1, 8);
  const A_u_long den_y = in.ConsumeIntegralInRange<A_u_long>(1, 8);
  settings.downsample_x = {in.ConsumeIntegralInRange<A_long>(1, static_cast<A_long>(den_x)), den_x};
  settings.downsample_y = {in.ConsumeIntegralInRange<A_long>(1, static_cast<A_long>(den_y)), den_y};
  settings.quality = in.ConsumeBool() ? PF_Quality_HI : PF_Quality_LO;

  if (host.GlobalSetup() != PF_Err_NONE || host.ParamsSetup() != PF_Err_NONE) __builtin_trap();
  // Whatever the host left in the message buffer, up to all of it without a terminating zero.
  PF_OutData about{};
  const std::string left = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, sizeof about.return_msg));
  std::memcpy(about.return_msg, left.data(), left.size());
  host.SendCommand(PF_Cmd_ABOUT, 0, nullptr, nullptr, &about);
  if (strnlen(about.return_msg, sizeof about.return_msg) >= sizeof about.return_msg) __builtin_trap();

  constexpr PixelDepth kDepths[] = {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat};
  const PixelDepth depth = in.PickValueInArray(kDepths);
  const A_long width = in.ConsumeIntegralInRange<A_long>(0, 13);
  const A_long height = in.ConsumeIntegralInRange<A_long>(0, 13);
  FrameRequest request;
  request.time = ConsumeInt32(in);
  request.path = in.ConsumeBool() ? RenderPath::kSmart : RenderPath::kLegacy;
  if (in.ConsumeBool()) {
    // The area the host asks for: inside, across or outside the layer, or empty (the output is
    // then only cleared). A part of the layer gives the output world a non-zero origin.
    const auto edge = [&in] { return in.ConsumeBool() ? ConsumeInt32(in) : in.ConsumeIntegralInRange<A_long>(-4, 17); };
    request.region = PF_LRect{edge(), edge(), edge(), edge()};
  }

  const std::int64_t start =
      std::int64_t{request.time} + ((std::int64_t{settings.time_step} * settings.shutter_phase) >> 16);
  const std::int64_t end = start + ((std::int64_t{settings.time_step} * settings.shutter_angle) >> 16);
  const double start_seconds = TicksToSeconds(start, settings.time_scale);
  const double end_seconds = TicksToSeconds(end, settings.time_scale);

  auto& params = host.params();
  for (int index = 1; index < params.size(); ++index) {
    HostParam& param = params.at(index);
    param.value = ConsumeValue(in, param.definition.param_type);
    if (in.ConsumeBool()) {
      // Keys at the shutter ends, earlier first (a negative angle puts the end before the start).
      Keyframe first{start_seconds, ConsumeValue(in, param.definition.param_type)};
      Keyframe second{end_seconds, ConsumeValue(in, param.definition.param_type)};
      if (second.seconds < first.seconds) std::swap(first, second);
      param.keys = {first, second};
    }
  }

  HostWorld layer(depth, width, height);
  FillLayer(in, layer);
  request.layer = &layer;

  if (in.ConsumeBool()) {
    // One host callback fails from some call on: with any code (0 included: a call that reports
    // success and does nothing), or by throwing std::bad_alloc. A throwing parameter checkout is
    // left out: the record it never handed over cannot be checked in.
    const auto callback =
        static_cast<HostCallback>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(HostCallback::kCount) - 1));
    FaultPlan plan;
    plan.fail_at = in.ConsumeIntegralInRange<std::int64_t>(1, 40);
    plan.fail_every_after = in.ConsumeBool();
    plan.code = in.ConsumeBool() ? PF_Err_NONE : ConsumeInt32(in);
    plan.throw_bad_alloc = callback != HostCallback::kCheckoutParam && in.ConsumeBool();
    settings.faults.Set(callback, plan);
  }

  HostWorld out;
  host.RenderFrame(request, &out);
  host.UpdateParamsUI(in.ConsumeBool() ? PF_Cmd_USER_CHANGED_PARAM : PF_Cmd_UPDATE_PARAMS_UI, request.time);

  // Whatever happened, the commands must have handed back everything they took.
  const auto counters = host.counters();
  if (counters.param_checkouts != counters.param_checkins || counters.suites_held != 0 ||
      counters.layer_checkouts_held != 0) {
    __builtin_trap();
  }
  return 0;
}
