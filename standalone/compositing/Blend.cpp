/*
 * Lists the accepted modes; TransferRect rejects others first, because WithTransferMode would
 * blend an unknown one as in front.
 */
#include "standalone/compositing/Blend.h"

namespace lumivane::standalone {

bool IsSupportedTransferMode(PF_TransferMode mode) {
  switch (mode) {
    case PF_Xfer_NONE:
    case PF_Xfer_COPY:
    case PF_Xfer_IN_FRONT:
    case PF_Xfer_ADD:
    case PF_Xfer_SCREEN:
    case PF_Xfer_LIGHTEN:
      return true;
    default:
      return false;
  }
}

}  // namespace lumivane::standalone
