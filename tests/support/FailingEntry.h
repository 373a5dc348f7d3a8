// The real effect with one command failing on purpose, for tests of how a failing effect is
// reported.
#pragma once

#include "host/MainEntry.h"

namespace lumivane::test {

// MainEntry, except that the command kFailing answers with kCode.
template <PF_Cmd kFailing, PF_Err kCode>
PF_Err FailingEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra) {
  if (cmd == kFailing) return kCode;
  return MainEntry(cmd, in_data, out_data, params, output, extra);
}

}  // namespace lumivane::test
