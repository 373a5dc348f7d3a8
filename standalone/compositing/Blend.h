// The one blending definition of the host's transfer modes, on normalised straight-alpha pixels.
//
// Source-over with a separable blend mode B (W3C Compositing and Blending):
//   ao = as + ab * (1 - as)
//   co = as * (1 - ab) * cs + as * ab * B(cb, cs) + (1 - as) * ab * cb     (premultiplied)
// with B = cs (in front), max(cb, cs) (Lighten), cb + cs - cb * cs (Screen). Add is plus-lighter:
//   co = min(1, cs * as + cb * ab),  ao = min(1, as + ab).
// Copy replaces: ao = as, co = as * cs. The source alpha is scaled by the opacity first. The
// straight result colour is co / ao (0 where ao is 0). rgb_only keeps the destination's alpha.
// Every step is single precision in the order written.
//
// Float channels may hold values above full scale (light sources, glows), and linear-light
// compositing keeps them: on unbounded channels Add sums the colours without the limit (only the
// alpha is limited to 1), and Screen, whose formula turns negative once a value passes 1, takes
// the larger of the two wherever either is above 1. Integer channels never exceed full scale, so
// their results are the formulas above exactly.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

struct NormalPixel {
  float alpha;
  float red;
  float green;
  float blue;
};

// Whether transfer_rect knows the mode.
bool IsSupportedTransferMode(PF_TransferMode mode);

// Whether a depth's channels end at full scale (8-bit, 16-bit) or may pass it (float).
enum class ChannelRange { kFullScale, kUnbounded };

namespace blend {

inline float Min1(float v) { return v < 1.0f ? v : 1.0f; }

template <PF_TransferMode kMode, ChannelRange kRange>
float Separable(float cb, float cs) {
  if constexpr (kMode == PF_Xfer_LIGHTEN) {
    return cb > cs ? cb : cs;
  } else if constexpr (kMode == PF_Xfer_SCREEN) {
    if constexpr (kRange == ChannelRange::kUnbounded) {
      if (cb > 1.0f || cs > 1.0f) return cb > cs ? cb : cs;
    }
    const float sum = cb + cs;
    const float product = cb * cs;
    return sum - product;
  } else {  // in front: the source colour
    return cs;
  }
}

// Premultiplied source-over of one channel with the separable mode.
template <PF_TransferMode kMode, ChannelRange kRange>
float SourceOver(float cs, float as, float cb, float ab) {
  const float only_source = as * (1.0f - ab);
  const float both = as * ab;
  const float only_backdrop = (1.0f - as) * ab;
  const float t1 = only_source * cs;
  const float t2 = both * Separable<kMode, kRange>(cb, cs);
  const float t3 = only_backdrop * cb;
  const float t12 = t1 + t2;
  return t12 + t3;
}

template <ChannelRange kRange>
float PlusLighter(float cs, float as, float cb, float ab) {
  const float s = cs * as;
  const float b = cb * ab;
  const float sum = s + b;
  if constexpr (kRange == ChannelRange::kUnbounded) {
    return sum;
  } else {
    return Min1(sum);
  }
}

// Straight colour of a premultiplied one; a pixel without coverage is black (the files' reader
// keeps its stored colour instead).
inline float UnpremultiplyOrZero(float c, float a) { return a > 0.0f ? c / a : 0.0f; }

}  // namespace blend

// Source `s` onto destination `b`, both straight; the result is straight. The mode and the
// channel range are fixed at compile time, for loops over many pixels.
template <PF_TransferMode kMode, ChannelRange kRange>
NormalPixel BlendPixelIn(const NormalPixel& s, const NormalPixel& b, float opacity, bool rgb_only) {
  if constexpr (kMode == PF_Xfer_NONE) {
    return b;
  } else {
    const float as = s.alpha * opacity;
    const float ab = b.alpha;
    float ao = 0.0f;
    NormalPixel co{};
    if constexpr (kMode == PF_Xfer_COPY) {
      ao = as;
      co = {0.0f, as * s.red, as * s.green, as * s.blue};
    } else if constexpr (kMode == PF_Xfer_ADD) {
      ao = blend::Min1(as + ab);
      co = {0.0f, blend::PlusLighter<kRange>(s.red, as, b.red, ab),
            blend::PlusLighter<kRange>(s.green, as, b.green, ab), blend::PlusLighter<kRange>(s.blue, as, b.blue, ab)};
    } else {
      const float backdrop_left = ab * (1.0f - as);
      ao = as + backdrop_left;
      co = {0.0f, blend::SourceOver<kMode, kRange>(s.red, as, b.red, ab),
            blend::SourceOver<kMode, kRange>(s.green, as, b.green, ab),
            blend::SourceOver<kMode, kRange>(s.blue, as, b.blue, ab)};
    }
    return NormalPixel{rgb_only ? ab : ao, blend::UnpremultiplyOrZero(co.red, ao),
                       blend::UnpremultiplyOrZero(co.green, ao), blend::UnpremultiplyOrZero(co.blue, ao)};
  }
}

// Calls f.template operator()<mode>() with the supported transfer mode as a compile-time value
// (in front for a mode it does not know).
template <class F>
decltype(auto) WithTransferMode(PF_TransferMode mode, F&& f) {
  switch (mode) {
    case PF_Xfer_NONE:
      return f.template operator()<PF_Xfer_NONE>();
    case PF_Xfer_COPY:
      return f.template operator()<PF_Xfer_COPY>();
    case PF_Xfer_ADD:
      return f.template operator()<PF_Xfer_ADD>();
    case PF_Xfer_SCREEN:
      return f.template operator()<PF_Xfer_SCREEN>();
    case PF_Xfer_LIGHTEN:
      return f.template operator()<PF_Xfer_LIGHTEN>();
    default:
      return f.template operator()<PF_Xfer_IN_FRONT>();
  }
}

}  // namespace lumivane::standalone
