// How large the viewer's frames need to be. The page draws the whole layer at some size on the
// screen (its view, in device pixels); pixels beyond that size are never seen, so a frame larger
// than the view is averaged down to the view's size before it is sent, and a frame rendered while
// the hand moves is made no larger than the view.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::cli::preview {

struct ViewSize {
  A_long width = 0;  // 0 by 0: not known; frames are sent as rendered
  A_long height = 0;
  bool known() const { return width > 0 && height > 0; }
};

// The host's downsampling factor while the hand moves: 1 for a layer under 256 pixels on its
// longest side (it renders fast in full); otherwise the smallest factor of at least 2 that makes
// the frame no larger than the view and no more than 640 x 360 pixels in all, so that a draft
// costs about the same in any window (up to the largest factor a render takes).
int DraftDownsample(A_long layer_width, A_long layer_height, ViewSize view);

// The scale a frame is sent to the page at: 1/1 when the view is unknown or the frame is no larger
// than the view one way or the other; otherwise the view's side over the frame's, of whichever side
// needs the larger scale, so that the frame sent covers the view both ways with no pixel more than
// that needs. The host's downsampling makes the frame at that scale (standalone::Downsample, whose
// DownsampledSize gives the sides).
PF_RationalScale DisplayScale(A_long frame_width, A_long frame_height, ViewSize view);

}  // namespace lumivane::cli::preview
