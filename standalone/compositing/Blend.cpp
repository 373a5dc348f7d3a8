#include "standalone/compositing/Blend.h"

namespace lumivane::standalone {
namespace {

float Min1(float v) { return v < 1.0f ? v : 1.0f; }

float Separable(PF_TransferMode mode, float cb, float cs) {
  switch (mode) {
    case PF_Xfer_LIGHTEN:
      return cb > cs ? cb : cs;
    case PF_Xfer_SCREEN: {
      const float sum = cb + cs;
      const float product = cb * cs;
      return sum - product;
    }
    default:  // in front: the source colour
      return cs;
  }
}

// Premultiplied source-over of one channel with the separable mode.
float SourceOver(PF_TransferMode mode, float cs, float as, float cb, float ab) {
  const float only_source = as * (1.0f - ab);
  const float both = as * ab;
  const float only_backdrop = (1.0f - as) * ab;
  const float t1 = only_source * cs;
  const float t2 = both * Separable(mode, cb, cs);
  const float t3 = only_backdrop * cb;
  const float t12 = t1 + t2;
  return t12 + t3;
}

float PlusLighter(float cs, float as, float cb, float ab) {
  const float s = cs * as;
  const float b = cb * ab;
  return Min1(s + b);
}

float Unpremultiply(float c, float a) { return a > 0.0f ? c / a : 0.0f; }

}  // namespace

bool IsSupportedTransferMode(PF_TransferMode mode) {
  switch (mode) {
    case PF_Xfer_NONE:
    case PF_Xfer_COPY:
    case PF_Xfer_IN_FRONT:
    case PF_Xfer_ADD:
    case PF_Xfer_SCREEN:
    case PF_Xfer_LIGHTEN:
      return true;
    default:
      return false;
  }
}

NormalPixel BlendPixel(PF_TransferMode mode, const NormalPixel& s, const NormalPixel& b, float opacity,
                       bool rgb_only) {
  if (mode == PF_Xfer_NONE) return b;
  const float as = s.alpha * opacity;
  const float ab = b.alpha;
  float ao = 0.0f;
  NormalPixel co{};
  if (mode == PF_Xfer_COPY) {
    ao = as;
    co = {0.0f, as * s.red, as * s.green, as * s.blue};
  } else if (mode == PF_Xfer_ADD) {
    ao = Min1(as + ab);
    co = {0.0f, PlusLighter(s.red, as, b.red, ab), PlusLighter(s.green, as, b.green, ab),
          PlusLighter(s.blue, as, b.blue, ab)};
  } else {
    const float backdrop_left = ab * (1.0f - as);
    ao = as + backdrop_left;
    co = {0.0f, SourceOver(mode, s.red, as, b.red, ab), SourceOver(mode, s.green, as, b.green, ab),
          SourceOver(mode, s.blue, as, b.blue, ab)};
  }
  return NormalPixel{rgb_only ? ab : ao, Unpremultiply(co.red, ao), Unpremultiply(co.green, ao),
                     Unpremultiply(co.blue, ao)};
}

}  // namespace lumivane::standalone
