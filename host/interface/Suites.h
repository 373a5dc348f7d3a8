// Suites acquired by name and version through the basic suite.
#pragma once

#include <cstddef>

#include "Callbacks.h"
#include "EffectWorld.h"
#include "HostTypes.h"
#include "ParamDef.h"

using SPErr = std::int32_t;
inline constexpr SPErr kSPNoError = 0;

// A table of function pointers called by position: the order and signatures of the members must
// match on both sides of the interface, here and in the suites below.
struct SPBasicSuite {
  // The suite comes back as an untyped pointer, so the caller casts it to the struct that belongs
  // to the name and version it asked for. Nothing checks that pairing.
  SPErr (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
  // Pass the same name and version as in the matching AcquireSuite.
  SPErr (*ReleaseSuite)(const char* name, std::int32_t version);
  std::int32_t (*IsEqual)(const char* token1, const char* token2);
  SPErr (*AllocateBlock)(std::size_t size, void** block);
  SPErr (*FreeBlock)(void* block);
  // The block may move, so continue with the pointer written to new_block.
  SPErr (*ReallocateBlock)(void* block, std::size_t new_size, void** new_block);
  SPErr (*Undefined)();
};

inline constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
inline constexpr std::int32_t kPFParamUtilsSuiteVersion2 = 2;
struct PF_ParamUtilsSuite2 {
  // Shows the panel state of `param` (a changed copy of the host's record) for the parameter at `index`.
  PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* param);
};

inline constexpr const char* kPFSampling8Suite = "PF Sampling8 Suite";
inline constexpr std::int32_t kPFSampling8SuiteVersion1 = 1;
// Positions are 16.16 fixed point: x = 1.5 is passed as 98304, and whole coordinates stop at
// 32767. The 16-bit and float suites take the same arguments and differ in the pixel type written
// to dst.
struct PF_Sampling8Suite1 {
  PF_Err (*nn_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* dst);
  PF_SubpixelSample8Func subpixel_sample;
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* dst);
};

inline constexpr const char* kPFSampling16Suite = "PF Sampling16 Suite";
inline constexpr std::int32_t kPFSampling16SuiteVersion1 = 1;
struct PF_Sampling16Suite1 {
  PF_Err (*nn_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* dst);
  PF_SubpixelSample16Func subpixel_sample16;
  PF_Err (*area_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* dst);
};

inline constexpr const char* kPFSamplingFloatSuite = "PF SamplingFloat Suite";
inline constexpr std::int32_t kPFSamplingFloatSuiteVersion1 = 1;
struct PF_SamplingFloatSuite1 {
  PF_Err (*nn_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_PixelFloat* dst);
  PF_SubpixelSampleFloatFunc subpixel_sample_float;
  PF_Err (*area_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                              PF_PixelFloat* dst);
};

inline constexpr const char* kPFIterateFloatSuite = "PF iterateFloat Suite";
inline constexpr std::int32_t kPFIterateFloatSuiteVersion1 = 1;
struct PF_iterateFloatSuite1 {
  // The refcon is untyped, and pix_fn must cast it back to what the caller passed.
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
};

inline constexpr const char* kPFColorParamSuite = "PF ColorParamSuite";
inline constexpr std::int32_t kPFColorParamSuiteVersion1 = 1;
struct PF_ColorParamSuite1 {
  // PF_ColorDef holds its value in 8-bit channels, so a float colour has to be asked for here
  // rather than read from the definition.
  PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref, const PF_ParamDef* color_param,
                                                 PF_PixelFloat* float_color);
};

inline constexpr const char* kPFWorldSuite = "PF World Suite";
inline constexpr std::int32_t kPFWorldSuiteVersion2 = 2;
struct PF_WorldSuite2 {
  // Fills in a PF_EffectWorld record supplied by the caller; pair each successful call with
  // PF_DisposeWorld on that record.
  PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                        PF_EffectWorld* world);
  PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
  // Tells all three depths apart, which world_flags cannot: its only depth flag marks 16-bit
  // pixels, leaving 8-bit and float alike.
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};
