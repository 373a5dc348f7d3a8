/*
 * Routes a host command to the function that answers it and returns that function's error code.
 * Commands that render or update the parameter UI run with a RenderContext local to their case
 * block, while the about and set-up commands do without one. Errors arrive here as returned codes
 * or as exceptions, and the entry point turns both into its return value.
 */
#include "host/MainEntry.h"

#include <new>

#include "host/RenderContext.h"
#include "host/SelfDescription.h"
#include "host/SmartRenderEntries.h"
#include "params/ParamIndex.h"
#include "params/ParamsSetup.h"
#include "params/ParamsUI.h"

namespace lumivane {
namespace {

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(out_data);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data, params);
    case PF_Cmd_RENDER: {
      RenderContext context(in_data, out_data, params, output);
      // The legacy command brings both worlds along, the layer in the parameter list and the
      // output as an argument; on the smart path SmartRender fills them in itself.
      context.input = &params[kParamInput]->u.ld;
      return RenderFrame(context);
    }
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI: {
      RenderContext context(in_data, out_data, params, nullptr);
      return UpdateParamsUI(context);
    }
    case PF_Cmd_SMART_PRE_RENDER: {
      RenderContext context(in_data, out_data, params, nullptr);
      return SmartPreRender(context, static_cast<PF_PreRenderExtra*>(extra));
    }
    case PF_Cmd_SMART_RENDER: {
      RenderContext context(in_data, out_data, params, nullptr);
      return SmartRender(context, static_cast<PF_SmartRenderExtra*>(extra));
    }
    default:
      return PF_Err_NONE;
  }
}

}  // namespace
}  // namespace lumivane

// Every failure thrown inside a command ends here and becomes the host's error code; the command's
// context has released its suites by then.
extern "C" PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  try {
    return lumivane::Dispatch(cmd, in_data, out_data, params, output, extra);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (PF_Err code) {
    // A handler applies no integer conversions, so only a value thrown with PF_Err's own type
    // lands here, as ThrowHostError does.
    return code;
  } catch (...) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
}
