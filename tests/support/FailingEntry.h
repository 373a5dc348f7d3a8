// The real effect with one command failing on purpose, for tests of how a failing effect is
// reported, and the failing renders every entry point that renders reports alike.
#pragma once

#include "host/MainEntry.h"
#include "standalone/Host.h"

namespace lumivane::test {

// MainEntry, except that the command kFailing answers with kCode.
template <PF_Cmd kFailing, PF_Err kCode>
PF_Err FailingEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra) {
  if (cmd == kFailing) return kCode;
  return MainEntry(cmd, in_data, out_data, params, output, extra);
}

// A render the effect fails, on the path that sends the failing command, and the message the user
// reads (or its start: some codes' explanations go on).
struct FailingRenderCase {
  PF_EffectEntryFunc entry;
  standalone::RenderPath path;
  const char* message;
};

// A code with its name, one with its explanation too, and a code the host does not define; in the
// render and in the pre-render step before it.
inline const FailingRenderCase kFailingRenders[] = {
    {&FailingEntry<PF_Cmd_SMART_RENDER, PF_Err_BAD_CALLBACK_PARAM>, standalone::RenderPath::kSmart,
     "the effect failed rendering: error 516 (PF_Err_BAD_CALLBACK_PARAM"},
    {&FailingEntry<PF_Cmd_RENDER, PF_Err_OUT_OF_MEMORY>, standalone::RenderPath::kLegacy,
     "the effect failed rendering: error 4 (PF_Err_OUT_OF_MEMORY: memory exhausted)"},
    {&FailingEntry<PF_Cmd_SMART_PRE_RENDER, PF_Err_OUT_OF_MEMORY>, standalone::RenderPath::kSmart,
     "the effect failed rendering: error 4 (PF_Err_OUT_OF_MEMORY: memory exhausted)"},
    {&FailingEntry<PF_Cmd_SMART_PRE_RENDER, 99>, standalone::RenderPath::kSmart,
     "the effect failed rendering: error 99 (an error code the host does not define)"},
    {&FailingEntry<PF_Cmd_RENDER, 99>, standalone::RenderPath::kLegacy,
     "the effect failed rendering: error 99 (an error code the host does not define)"},
};

}  // namespace lumivane::test
