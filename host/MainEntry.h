// The module's one exported function: the host's commands in, host error codes out.
#pragma once

#include "host/interface/HostInterface.h"

#ifdef _WIN32
#define LUMIVANE_ENTRY_EXPORT __declspec(dllexport)
#else
#define LUMIVANE_ENTRY_EXPORT
#endif

extern "C" LUMIVANE_ENTRY_EXPORT PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                                  PF_ParamDef* params[], PF_LayerDef* output, void* extra);
