// Scalar, rectangle and pixel types of the host's effect interface.
#pragma once

#include <cstdint>

using A_char = char;
using A_u_char = std::uint8_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using PF_Boolean = A_u_char;

// Signed 16.16 fixed point: value x 65536.
using PF_Fixed = std::int32_t;

// Opaque handle the host passes with every command; it identifies the effect instance to callbacks.
using PF_ProgPtr = void*;

using PF_ParamIndex = A_long;

// Host error codes.
using PF_Err = std::int32_t;
enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Err_INTERRUPT_CANCEL = 517,
};

// A numerator over an unsigned denominator (pixel aspect, downsample factors).
struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

// Rectangles: right and bottom lie just outside.
struct PF_LRect {
  A_long left;
  A_long top;
  A_long right;
  A_long bottom;
};
using PF_Rect = PF_LRect;
using PF_UnionableRect = PF_Rect;

struct PF_Point {
  A_long h;
  A_long v;
};

// Pixels: alpha, red, green, blue. 16-bit full scale is 32768.
struct PF_Pixel8 {
  A_u_char alpha;
  A_u_char red;
  A_u_char green;
  A_u_char blue;
};
using PF_Pixel = PF_Pixel8;

struct PF_Pixel16 {
  A_u_short alpha;
  A_u_short red;
  A_u_short green;
  A_u_short blue;
};

struct PF_PixelFloat {
  float alpha;
  float red;
  float green;
  float blue;
};
using PF_Pixel32 = PF_PixelFloat;

inline constexpr A_long PF_MAX_CHAN8 = 255;
inline constexpr A_long PF_MAX_CHAN16 = 32768;

// Four-character pixel format codes; the bytes in memory read as the text.
using PF_PixelFormat = A_u_long;
enum : PF_PixelFormat {
  PF_PixelFormat_ARGB32 = 0x62677261u,   // "argb"
  PF_PixelFormat_ARGB64 = 0x36316561u,   // "ae16"
  PF_PixelFormat_ARGB128 = 0x32336561u,  // "ae32"
  PF_PixelFormat_INVALID = 0x66646162u,  // "badf"
};

enum PF_Quality : A_long {
  PF_Quality_DRAWING_AUDIO = -1,
  PF_Quality_LO = 0,
  PF_Quality_HI = 1,
};

enum PF_Field : A_long {
  PF_Field_FRAME = 0,
  PF_Field_UPPER = 1,
  PF_Field_LOWER = 2,
};

using PF_ChannelMask = A_long;
inline constexpr PF_ChannelMask PF_ChannelMask_ALPHA = 0x1;
inline constexpr PF_ChannelMask PF_ChannelMask_RED = 0x2;
inline constexpr PF_ChannelMask PF_ChannelMask_GREEN = 0x4;
inline constexpr PF_ChannelMask PF_ChannelMask_BLUE = 0x8;
inline constexpr PF_ChannelMask PF_ChannelMask_ARGB = 0xF;
