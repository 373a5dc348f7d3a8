// The working object of one command, built on the stack of MainEntry.
#pragma once

#include "host/SuiteCache.h"
#include "host/interface/HostInterface.h"

namespace lumivane {

struct RenderContext {
  RenderContext(PF_InData* in, PF_OutData* out, PF_ParamDef** param_list, PF_EffectWorld* output_world)
      : in_data(in), out_data(out), params(param_list), output(output_world), suites(in->pica_basicP) {}

  PF_InData* in_data;
  PF_OutData* out_data;
  PF_ParamDef** params;
  PF_EffectWorld* output;                      // the world to render into
  PF_EffectWorld* input = nullptr;             // the input layer's pixels
  PF_SmartRenderExtra* smart_extra = nullptr;  // set on the smart path
  SuiteCache suites;
  PF_PixelFormat pixel_format = PF_PixelFormat_INVALID;
};

}  // namespace lumivane
