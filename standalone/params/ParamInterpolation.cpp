/*
 * Computes a parameter's value between two neighbouring keyframes. Interpolate turns the time into
 * a fraction t of the gap and blends the members that the parameter type uses, with separate
 * helpers for 16.16 values, 8-bit channels and float channels. ParamStore::ValueAt picks the pair
 * of keys.
 */
#include "standalone/params/ParamInterpolation.h"

#include <cmath>
#include <cstdint>

namespace lumivane::standalone {
namespace {

// Works in double, where the difference of two 32-bit values cannot overflow: 0 to 65536 (1.0) at
// t = 0.25 gives 16384.
PF_Fixed LerpFixed(PF_Fixed a, PF_Fixed b, double t) {
  const double from = static_cast<double>(a);
  const double to = static_cast<double>(b);
  return RoundToFixed(from + (to - from) * t);
}

A_u_char LerpChannel8(A_u_char a, A_u_char b, double t) {
  const double v = std::round(static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * t);
  return static_cast<A_u_char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

float LerpChannelFloat(float a, float b, double t) {
  return static_cast<float>(static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * t);
}

}  // namespace

ParamValue Interpolate(PF_ParamType type, const Keyframe& before, const Keyframe& after, double seconds) {
  const ParamValue& a = before.value;
  const ParamValue& b = after.value;
  // The key times must differ or this divides by zero; AddKeyframe keeps one key per time. Keys at
  // 1 s and 3 s give 0.25 at 1.5 s.
  const double t = (seconds - before.seconds) / (after.seconds - before.seconds);
  ParamValue v = a;
  switch (type) {
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
      v.fixed = LerpFixed(a.fixed, b.fixed, t);
      break;
    case PF_Param_POINT:
      v.x = LerpFixed(a.x, b.x, t);
      v.y = LerpFixed(a.y, b.y, t);
      break;
    case PF_Param_COLOR:
      v.color = {LerpChannel8(a.color.alpha, b.color.alpha, t), LerpChannel8(a.color.red, b.color.red, t),
                 LerpChannel8(a.color.green, b.color.green, t), LerpChannel8(a.color.blue, b.color.blue, t)};
      // One key with a float colour is enough: the other key's 8-bit colour then counts as c /
      // 255.
      if (a.has_float_color || b.has_float_color) {
        const PF_PixelFloat fa = FloatColorOf(a);
        const PF_PixelFloat fb = FloatColorOf(b);
        v.float_color = {LerpChannelFloat(fa.alpha, fb.alpha, t), LerpChannelFloat(fa.red, fb.red, t),
                         LerpChannelFloat(fa.green, fb.green, t), LerpChannelFloat(fa.blue, fb.blue, t)};
        v.has_float_color = true;
      }
      break;
    default:  // popups and checkboxes step at the next key
      break;
  }
  return v;
}

}  // namespace lumivane::standalone
