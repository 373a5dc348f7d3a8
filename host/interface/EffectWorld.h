// A buffer of pixels owned by the host: the layer, the output, or a checked-out input.
#pragma once

#include "HostTypes.h"

using PF_PixelPtr = void*;

enum : A_long {
  PF_WorldFlag_DEEP = 1,  // 16-bit pixels
  PF_WorldFlag_WRITEABLE = 2,
};

struct PF_EffectWorld {
  A_long world_flags;
  PF_PixelPtr data;  // first pixel of row 0
  A_long rowbytes;   // bytes from one row to the next
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint;  // area that holds meaningful pixels, in buffer coordinates
  PF_RationalScale pix_aspect_ratio;
  A_long origin_x;  // where the buffer starts in the layer's pixel grid
  A_long origin_y;
  PF_Pixel dephault;
  void* platform_ref;
  A_long reserved[4];
};
using PF_LayerDef = PF_EffectWorld;
