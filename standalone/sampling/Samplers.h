// The host's sub-pixel samplers. Positions are 16.16 fixed point with integers on pixel centres;
// anything outside the world reads as transparent black.
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// Pure sampling over a world (also used by tests and benchmarks directly).
template <class Pixel> void SampleBilinear(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out);
template <class Pixel> void SampleNearest(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out);

// Suite callbacks: bilinear at PF_Quality_HI, nearest at PF_Quality_LO (the quality of the command
// that effect_ref names), reading params->src.
PF_Err SubpixelSample8(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out);
PF_Err SubpixelSample16(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out);
PF_Err SubpixelSampleFloat(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                           PF_PixelFloat* out);

const PF_Sampling8Suite1& Sampling8Suite();
const PF_Sampling16Suite1& Sampling16Suite();
const PF_SamplingFloatSuite1& SamplingFloatSuite();

}  // namespace lumivane::standalone
