// How large the viewer's frames need to be. The page draws the whole layer at some size on the
// screen (its view, in device pixels); pixels beyond that size are never seen, so a frame larger
// than the view is averaged down before it is sent, and a frame rendered while the hand moves is
// made no larger than the view.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::cli::preview {

struct ViewSize {
  A_long width = 0;  // 0 by 0: not known; frames are sent as rendered
  A_long height = 0;
  bool known() const { return width > 0 && height > 0; }
};

// The host's downsampling factor while the hand moves: 1 for a layer under 256 pixels on its
// longest side (it renders fast in full); otherwise at least 2, enough that the frame is about 960
// pixels across at most, and enough that it is no larger than the view (up to the largest factor
// a render takes).
int DraftDownsample(A_long layer_width, A_long layer_height, ViewSize view);

// The side of the pixel boxes a frame is averaged in for the page: the largest n for which the
// frame reduced n times still covers the view both ways (1 when the view is unknown or larger).
int DisplayReduction(A_long frame_width, A_long frame_height, ViewSize view);

// The size of a side of `pixels` reduced `n` times, a last partial box included.
constexpr A_long ReducedSide(A_long pixels, int n) { return (pixels + n - 1) / n; }

}  // namespace lumivane::cli::preview
