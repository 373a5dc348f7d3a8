// Who the effect says it is: one definition used by global setup, the about text and the PiPL
// resource, so the places that must agree cannot drift apart.
#pragma once

#include "generated/Version.h"
#include "host/interface/HostInterface.h"

namespace lumivane::identity {

inline constexpr char kEffectName[] = "Lumivane";
inline constexpr char kMatchName[] = "Lumivane";
inline constexpr char kCategory[] = "$$$/AE/Effect/Category/Generate=Generate";
inline constexpr char kEntryPointName[] = "MainEntry";

// About text pieces.
inline constexpr char kFamily[] = "Norvale 1.8.4";
inline constexpr char kPlatformLabel[] = "Wintel x64";
inline constexpr char kDescription[] = "Simulate Lumivane warped from layer pixels.";

// The version is the build's (CMakeLists.txt); the about text shows major and minor.
inline constexpr int kMajorVersion = build_version::kMajor;
inline constexpr int kMinorVersion = build_version::kMinor;
inline constexpr int kBugVersion = build_version::kPatch;
inline constexpr int kBuildNumber = 0;
inline constexpr A_u_long kMyVersion =
    PF_VERSION(kMajorVersion, kMinorVersion, kBugVersion, PF_Stage_RELEASE, kBuildNumber);

inline constexpr PF_OutFlags kOutFlags =
    PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr PF_OutFlags2 kOutFlags2 =
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kOutFlags == 0x06000040 && kOutFlags2 == 0x08001400);

// Versions the PiPL declares: its own format version and the effect-API version built against.
struct PiplVersion {
  A_short major;
  A_short minor;
};
inline constexpr PiplVersion kPiplVersion{2, 0};
inline constexpr PiplVersion kEffectApiVersion{13, 0};
inline constexpr A_long kInfoFlags = 0;
inline constexpr A_long kReservedInfo = 0;

}  // namespace lumivane::identity
