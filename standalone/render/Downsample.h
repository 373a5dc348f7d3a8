// The layer at the current resolution: a box filter over the full-resolution pixels.
#pragma once

#include "host/interface/HostInterface.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {

// ceil(size x num / den). Throws std::invalid_argument unless 0 < num / den <= 1.
A_long DownsampledSize(A_long size, const PF_RationalScale& factor);

// Each output pixel averages the block of full-resolution pixels it covers (block edges at
// floor(i x den / num)). Alpha is the plain mean; colour is weighted by alpha (the mean of the
// premultiplied colour divided by the mean alpha, 0 where the block is transparent), so
// transparent pixels do not darken the edges. Integer depths round half up. The arithmetic is in
// double precision. Factors of 1/1 copy the layer unchanged. Rows are shared among `threads`
// (0: all cores), as in the pixel iterators.
HostWorld Downsample(const HostWorld& layer, const PF_RationalScale& factor_x, const PF_RationalScale& factor_y,
                     int threads = 0);

}  // namespace lumivane::standalone
