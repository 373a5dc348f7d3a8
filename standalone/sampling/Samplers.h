// The host's sub-pixel samplers. Positions are 16.16 fixed point with integers on pixel centres;
// anything outside the world reads as transparent black.
#pragma once

#include "host/interface/HostInterface.h"
#include "standalone/HostSettings.h"
#include "standalone/world/SimdLevel.h"

namespace lumivane::standalone {

// Pure sampling over a world (also used by tests and benchmarks directly). A world with null data
// or no pixels reads as zeros. Never reads outside the world's pixels.
//
// Nearest: the pixel at ((x + 0x8000) >> 16, (y + 0x8000) >> 16), arithmetic shifts in 64 bits,
// so a half-way position goes to the right/lower pixel.
//
// Bilinear: neighbours x0 = x >> 16, x1 = x0 + 1, y0 = y >> 16, y1 = y0 + 1 (64 bits), fractions
// fx = x & 0xFFFF, fy = y & 0xFFFF; a neighbour outside the world is (0, 0, 0, 0). Each channel
// on its own, c00 at (x0, y0), c10 at (x1, y0), c01 at (x0, y1), c11 at (x1, y1):
//   8/16-bit: wx0 = 65536 - fx, wx1 = fx, wy0 = 65536 - fy, wy1 = fy, and in uint64
//             out = (c00*wx0*wy0 + c10*wx1*wy0 + c01*wx0*wy1 + c11*wx1*wy1 + 2^31) >> 32
//             (one rounding, half up).
//   float:    wx1 = float(fx) * 0x1p-16f, wx0 = 1.0f - wx1 (both exact), wy likewise, then
//             top = c00*wx0 + c10*wx1, bottom = c01*wx0 + c11*wx1, out = top*wy0 + bottom*wy1,
//             single precision, each product and sum rounded in that order (no fused multiply-add).
//             A neighbour of weight 0 still takes part, so an infinite one turns the result into NaN.
// The interior path (all four neighbours inside) and the border path share BilinearWeights, so
// they agree to the bit.
template <class Pixel>
void SampleBilinear(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out);
// The same at a given instruction-set level (one of AvailableSimdLevels()): the same bits at every level.
template <class Pixel>
void SampleBilinearAt(SimdLevel level, const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out);
template <class Pixel>
void SampleNearest(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out);

// Suite callbacks: bilinear at PF_Quality_HI, nearest below it (the quality of the command that
// effect_ref names), reading params->src; a null src reads zeros. PF_Err_BAD_CALLBACK_PARAM for a
// null params or out, and for a null effect_ref where the quality decides.
PF_Err SubpixelSample8(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out);
PF_Err SubpixelSample16(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out);
PF_Err SubpixelSampleFloat(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_PixelFloat* out);

// nn_sample is nearest, area_sample bilinear, subpixel_sample the quality-dependent callback.
const PF_Sampling8Suite1& Sampling8Suite();
const PF_Sampling16Suite1& Sampling16Suite();
const PF_SamplingFloatSuite1& SamplingFloatSuite();

// The suites a command is handed: the ones above while a sampler failure is planned, otherwise
// callbacks that give the same results with the command's quality and the settings' simd_level
// fixed in them, so that a sample looks nothing up in the command.
const PF_Sampling8Suite1& Sampling8SuiteFor(const HostSettings& settings);
const PF_Sampling16Suite1& Sampling16SuiteFor(const HostSettings& settings);
const PF_SamplingFloatSuite1& SamplingFloatSuiteFor(const HostSettings& settings);

}  // namespace lumivane::standalone
