// The twelve properties of the effect's PiPL resource, in the order the host expects them.
#pragma once

#include <array>

#include "host/EffectIdentity.h"
#include "resources/PiplFormat.h"

namespace lumivane::pipl {

// ResourceScript writes this number in front of the PIPL type.
inline constexpr int kResourceNumber = 16000;
// Equals 0x0409, primary language 0x09 with sublanguage 0x01. ResourceScript spells those two out
// itself, so a change here needs the same change there.
inline constexpr int kResourceLanguage = 1033;  // English (United States)

// The kind decides which value field Serialize reads; fields not named keep their defaults. The
// size is fixed at 12: one initializer too many fails to compile, but one too few leaves an entry
// with key 0, so change both together. The length of a Pascal string is checked when Serialize
// runs, not at compile time.
inline constexpr std::array<Property, 12> kEffectProperties = {{
    {.key = FourCC("kind"), .kind = ValueKind::kFourCC, .number = FourCC("eFKT")},
    {.key = FourCC("name"), .kind = ValueKind::kPascalString, .text = identity::kEffectName},
    {.key = FourCC("catg"), .kind = ValueKind::kPascalString, .text = identity::kCategory},
    {.key = FourCC("8664"), .kind = ValueKind::kCString, .text = identity::kEntryPointName},
    {.key = FourCC("ePVR"),
     .kind = ValueKind::kVersion,
     .major = identity::kPiplVersion.major,
     .minor = identity::kPiplVersion.minor},
    {.key = FourCC("eSVR"),
     .kind = ValueKind::kVersion,
     .major = identity::kEffectApiVersion.major,
     .minor = identity::kEffectApiVersion.minor},
    {.key = FourCC("eVER"), .kind = ValueKind::kInt32, .number = identity::kMyVersion},
    {.key = FourCC("eINF"), .kind = ValueKind::kInt32, .number = static_cast<std::uint32_t>(identity::kInfoFlags)},
    {.key = FourCC("eGLO"), .kind = ValueKind::kInt32, .number = static_cast<std::uint32_t>(identity::kOutFlags)},
    {.key = FourCC("eGL2"), .kind = ValueKind::kInt32, .number = static_cast<std::uint32_t>(identity::kOutFlags2)},
    {.key = FourCC("eMNA"), .kind = ValueKind::kPascalString, .text = identity::kMatchName},
    {.key = FourCC("aeFL"), .kind = ValueKind::kInt32, .number = static_cast<std::uint32_t>(identity::kReservedInfo)},
}};

}  // namespace lumivane::pipl
