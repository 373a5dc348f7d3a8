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

// Source `s` onto destination `b`, both straight; the result is straight.
NormalPixel BlendPixel(PF_TransferMode mode, const NormalPixel& s, const NormalPixel& b, float opacity,
                       bool rgb_only);

}  // namespace lumivane::standalone
