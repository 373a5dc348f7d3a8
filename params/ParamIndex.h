// The effect's parameters by index (0 is the input layer the host supplies).
#pragma once

#include "host/interface/HostInterface.h"

namespace lumivane {

enum ParamIndex : PF_ParamIndex {
  kParamInput = 0,
  kParamIntensity = 1,
  kParamCenter = 2,
  kParamRadius = 3,
  kParamWarpSoftness = 4,
  kParamShape = 5,
  kParamDirection = 6,
  kParamColorFromSource = 7,
  kParamAllowBrightening = 8,
  kParamColor = 9,
  kParamTransferMode = 10,
  kParamCount = 11,
};

enum ShapeChoice : A_long { kShapeRound = 1, kShapeSquare = 2 };
inline constexpr int kShapeCount = 2;  // the shapes, numbered from kShapeRound
enum TransferModeChoice : A_long { kTransferNone = 1, kTransferAdd = 2, kTransferLighten = 3, kTransferScreen = 4 };

}  // namespace lumivane
