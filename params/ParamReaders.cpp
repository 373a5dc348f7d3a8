/*
 * Fetches single parameter values from the host at a given time and turns them into plain doubles,
 * integers or pixels. Each reader holds a scoped checkout while it copies the value out, and the
 * destructor then hands the record back. The 16-bit and float colour readers first try the host's
 * float colour if its version is recent enough, and otherwise convert the 8-bit colour from a
 * second checkout. No reader reports an error to its caller.
 */
#include "params/ParamReaders.h"

#include <cstring>

#include "host/interface/ChannelWidening.h"

namespace lumivane {
namespace {

// One parameter checked out for the life of the object and always checked in again, also when a
// failure passes. The checkout's own result is not examined: a failed checkout leaves the record
// as cleared here.
class ParamCheckout {
 public:
  ParamCheckout(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale)
      : in_data_(in_data) {
    // Must precede the checkout, since the readers look at the record whether or not the call
    // succeeded. A record left cleared makes ReadInt return 0, which is not a valid popup choice.
    std::memset(&def_, 0, sizeof def_);
    in_data_->inter.checkout_param(in_data_->effect_ref, index, time, time_step, time_scale, &def_);
  }
  // A copy would check the same record in twice.
  ParamCheckout(const ParamCheckout&) = delete;
  ParamCheckout& operator=(const ParamCheckout&) = delete;
  ~ParamCheckout() { in_data_->inter.checkin_param(in_data_->effect_ref, &def_); }

  // Valid only while this object lives, so the readers copy values out before returning.
  const PF_ParamDef& def() const { return def_; }

 private:
  const PF_InData* in_data_;
  PF_ParamDef def_;
};

// A power of two, so scaling a 16.16 value in double is exact: 2621440 gives 40.
constexpr double kFixedToDouble = 0x1p-16;
// 255 times this rounds to exactly 1.0f, so a full 8-bit channel becomes full scale.
constexpr float kInverse255 = 0x1.010102p-8f;  // the float nearest 1/255

// Total conversion: NaN and values at or below 0 give 0.
A_u_short ChannelFromFloat16(float channel) {
  // Full scale is 32768, and the final cast truncates: 0.5 gives 16384.
  const float v = channel * 32768.0f;
  // Written as a negation so that NaN, which fails every comparison, is caught here and never
  // reaches the cast.
  if (!(v > 0.0f)) return 0;
  if (v >= 32768.0f) return static_cast<A_u_short>(PF_MAX_CHAN16);
  return static_cast<A_u_short>(v);
}

// The host's float colour for the parameter; false when the host's call failed.
bool ReadHostFloatColor(RenderContext& context, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale,
                        PF_PixelFloat* color) {
  // The suite call reads the checked-out record, so the checkout has to last until that call has
  // returned.
  const ParamCheckout checkout(context.in_data, index, time, time_step, time_scale);
  const PF_ColorParamSuite1& suite = context.suites.ColorParam();
  return suite.PF_GetFloatingPointColorFromColorDef(context.in_data->effect_ref, &checkout.def(), color) == PF_Err_NONE;
}

}  // namespace

// 12.10 gives false; 12.11 and 13.0 give true.
bool HostHasFloatColor(const PF_SpecVersion& version) {
  return !(version.major < 12 || (version.major == 12 && version.minor <= 10));
}

double ReadFixed(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale) {
  const ParamCheckout checkout(in_data, index, time, time_step, time_scale);
  return static_cast<double>(checkout.def().u.fd.value) * kFixedToDouble;
}

PointValue ReadPoint(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step,
                     A_u_long time_scale) {
  const ParamCheckout checkout(in_data, index, time, time_step, time_scale);
  return {static_cast<double>(checkout.def().u.td.x_value) * kFixedToDouble,
          static_cast<double>(checkout.def().u.td.y_value) * kFixedToDouble};
}

A_long ReadInt(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step, A_u_long time_scale) {
  const ParamCheckout checkout(in_data, index, time, time_step, time_scale);
  return checkout.def().u.pd.value;
}

PF_Pixel8 ReadColor8(const PF_InData* in_data, PF_ParamIndex index, A_long time, A_long time_step,
                     A_u_long time_scale) {
  const ParamCheckout checkout(in_data, index, time, time_step, time_scale);
  PF_Pixel8 color = checkout.def().u.cd.value;
  // The stored alpha is replaced, so a checkout that left the record cleared yields opaque black.
  color.alpha = static_cast<A_u_char>(PF_MAX_CHAN8);
  return color;
}

PF_Pixel16 ReadColor16(RenderContext& context, PF_ParamIndex index, A_long time, A_long time_step,
                       A_u_long time_scale) {
  if (HostHasFloatColor(context.in_data->version)) {
    PF_PixelFloat host_color{};
    if (ReadHostFloatColor(context, index, time, time_step, time_scale, &host_color)) {
      return {ChannelFromFloat16(host_color.alpha), ChannelFromFloat16(host_color.red),
              ChannelFromFloat16(host_color.green), ChannelFromFloat16(host_color.blue)};
    }
  }
  // Reached for older hosts and after a failed float call alike; whatever that call wrote is
  // dropped.
  const PF_Pixel8 c = ReadColor8(context.in_data, index, time, time_step, time_scale);
  return {WidenChannel8To16(c.alpha), WidenChannel8To16(c.red), WidenChannel8To16(c.green), WidenChannel8To16(c.blue)};
}

PF_PixelFloat ReadColorFloat(RenderContext& context, PF_ParamIndex index, A_long time, A_long time_step,
                             A_u_long time_scale) {
  PF_PixelFloat color{};
  if (HostHasFloatColor(context.in_data->version) &&
      ReadHostFloatColor(context, index, time, time_step, time_scale, &color)) {
    // Returned as the host gave it, without the clamping of the 16-bit reader, so channels above 1
    // or below 0 survive.
    return color;
  }
  const PF_Pixel8 c = ReadColor8(context.in_data, index, time, time_step, time_scale);
  const float alpha = static_cast<float>(c.alpha) * kInverse255;
  const float red = static_cast<float>(c.red) * kInverse255;
  const float green = static_cast<float>(c.green) * kInverse255;
  const float blue = static_cast<float>(c.blue) * kInverse255;
  return {alpha, red, green, blue};
}

}  // namespace lumivane
