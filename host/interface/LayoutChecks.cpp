// Compile-time checks of the record layouts the host and the effect must agree on.
#include <cstddef>

#include "host/interface/HostInterface.h"

static_assert(sizeof(PF_Pixel8) == 4);
static_assert(sizeof(PF_Pixel16) == 8);
static_assert(sizeof(PF_PixelFloat) == 16);
static_assert(sizeof(PF_Fixed) == 4 && sizeof(PF_Err) == 4 && sizeof(PF_PixelFormat) == 4);
static_assert(PF_VERSION(1, 9, 0, PF_Stage_RELEASE, 0) == 0x000C8600u);
static_assert(offsetof(PF_FixedSliderDef, value) == 0 && offsetof(PF_AngleDef, value) == 0);
static_assert(offsetof(PF_PopupDef, value) == 0 && offsetof(PF_CheckBoxDef, value) == 0);
static_assert(offsetof(PF_ColorDef, value) == 0 && offsetof(PF_PointDef, x_value) == 0);
