// Depth and pixel access of any world the host sees, and the per-depth conversions to and from
// normalised channels that the host's compositing and resampling share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/interface/ChannelWidening.h"
#include "host/interface/HostInterface.h"
#include "standalone/world/HostSse2.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {

// The host's own worlds know their depth; any other world is 16-bit when it says deep, else 8-bit.
inline PixelDepth DepthOf(const PF_EffectWorld& world) {
  if (world.platform_ref != nullptr) return static_cast<const HostWorld*>(world.platform_ref)->depth();
  return (world.world_flags & PF_WorldFlag_DEEP) != 0 ? PixelDepth::k16 : PixelDepth::k8;
}

template <class Pixel>
struct ChannelTraits;

// Integer channels: c / max on the way in; on the way out v * max rounded half up, clamped to
// [0, max], and NaN to 0. FromNormalScalar and FromNormalSse2 give the same channel for every
// float; FromNormal takes the SSE2 one where the build has it.
template <class Channel, int Max>
struct IntegerChannel {
  using channel = Channel;
  static float ToNormal(Channel c) { return static_cast<float>(c) / static_cast<float>(Max); }

  static Channel FromNormalScalar(float v) {
    const float rounded = Rounded(v);
    if (!(rounded > 0.0f)) return 0;
    if (rounded >= static_cast<float>(Max)) return static_cast<Channel>(Max);
    return static_cast<Channel>(rounded);
  }

#if LUMIVANE_HOST_SSE2
  // The clamp as two selects (maxss gives 0 for NaN and for values not above 0): composited
  // values cross both ends from pixel to pixel, where branches mispredict.
  static Channel FromNormalSse2(float v) {
    const __m128 low = _mm_max_ss(_mm_set_ss(Rounded(v)), _mm_setzero_ps());
    const __m128 clamped = _mm_min_ss(low, _mm_set_ss(static_cast<float>(Max)));
    return static_cast<Channel>(_mm_cvttss_si32(clamped));
  }
#endif

  static Channel FromNormal(float v) {
#if LUMIVANE_HOST_SSE2
    return FromNormalSse2(v);
#else
    return FromNormalScalar(v);
#endif
  }

 private:
  static float Rounded(float v) {
    const float scaled = v * static_cast<float>(Max);
    return scaled + 0.5f;
  }
};

template <>
struct ChannelTraits<PF_Pixel8> : IntegerChannel<A_u_char, PF_MAX_CHAN8> {
  // 8-bit worlds take the 8-bit opacity.
  static float Opacity(const PF_CompositeMode& m) { return static_cast<float>(m.opacity) / 255.0f; }
  static PF_Pixel8 FromColor8(const PF_Pixel8& c) { return c; }
};

template <>
struct ChannelTraits<PF_Pixel16> : IntegerChannel<A_u_short, PF_MAX_CHAN16> {
  static float Opacity(const PF_CompositeMode& m) {
    const float o = static_cast<float>(m.opacitySu) / 32768.0f;
    return o < 1.0f ? o : 1.0f;
  }
  // The same widening of an 8-bit colour as the effect's: 1 -> 129, 255 -> 32768.
  static A_u_short Widen(A_u_char c) { return WidenChannel8To16(c); }
  static PF_Pixel16 FromColor8(const PF_Pixel8& c) {
    return PF_Pixel16{Widen(c.alpha), Widen(c.red), Widen(c.green), Widen(c.blue)};
  }
};

template <>
struct ChannelTraits<PF_PixelFloat> {
  using channel = float;
  static float ToNormal(float c) { return c; }
  static float FromNormal(float v) { return v; }
  static float Opacity(const PF_CompositeMode& m) { return static_cast<float>(m.opacity) / 255.0f; }
  static float Widen(A_u_char c) { return static_cast<float>(c) / 255.0f; }
  static PF_PixelFloat FromColor8(const PF_Pixel8& c) {
    return PF_PixelFloat{Widen(c.alpha), Widen(c.red), Widen(c.green), Widen(c.blue)};
  }
};

// Calls f.template operator()<Pixel>() for the pixel type of the depth.
template <class F>
decltype(auto) WithPixelType(PixelDepth depth, F&& f) {
  switch (depth) {
    case PixelDepth::k16:
      return f.template operator()<PF_Pixel16>();
    case PixelDepth::kFloat:
      return f.template operator()<PF_PixelFloat>();
    case PixelDepth::k8:
    default:
      return f.template operator()<PF_Pixel8>();
  }
}

}  // namespace lumivane::standalone
