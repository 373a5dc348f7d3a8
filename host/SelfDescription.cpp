/*
 * Answers the about command with a formatted text and the global set-up command with version and
 * flags. The about text is built in three steps: the host's message is copied out, the full text
 * is formatted in a local buffer, and a shortened copy goes back. That order matters because
 * return_msg is both the source and the destination.
 */
#include "host/SelfDescription.h"

#include <cstring>
#include <string_view>

#include "host/EffectIdentity.h"

#ifndef LUMIVANE_COPYRIGHT
#error "LUMIVANE_COPYRIGHT (the about text's copyright notice) must be defined by the build"
#endif

namespace lumivane {
namespace {

constexpr char kAboutFormat[] = "%s\r%s, v%d.%d  (%s)\r%s%s";
constexpr char kNoticeAndDescription[] = LUMIVANE_COPYRIGHT
    "\r\r"
    "Simulate Lumivane warped from layer pixels.";
static_assert(std::string_view(kNoticeAndDescription).ends_with(identity::kDescription),
              "the about text carries the identity's description");

constexpr int kVersionDigits = 11;  // enough for any int, sign included
// Counts the format's parts in order, with the host's message and the terminator last. Everything
// but the notice comes to 319, so the notice with its description may take up to 961 of the 1280
// bytes.
constexpr std::size_t kLongestAbout =
    std::char_traits<char>::length(identity::kFamily) + 1 + std::char_traits<char>::length(identity::kEffectName) + 3 +
    kVersionDigits + 1 + kVersionDigits + 3 + std::char_traits<char>::length(identity::kPlatformLabel) + 2 +
    std::char_traits<char>::length(kNoticeAndDescription) + PF_MAX_EFFECT_MSG_LEN + 1;
static_assert(kLongestAbout <= kAboutBufferSize, "LUMIVANE_COPYRIGHT is too long for the about text's working buffer");

}  // namespace

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
  // The host's message may arrive unterminated: read at most its first 255 bytes.
  char arrived[PF_MAX_EFFECT_MSG_LEN + 1] = {};
  // Without a zero in the searched range the length is the full maximum, and the extra zeroed byte
  // of the copy still terminates it.
  const void* end = std::memchr(out_data->return_msg, '\0', PF_MAX_EFFECT_MSG_LEN);
  const std::size_t arrived_length =
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - out_data->return_msg) : PF_MAX_EFFECT_MSG_LEN;
  std::memcpy(arrived, out_data->return_msg, arrived_length);

  char text[kAboutBufferSize] = {};
  in_data->utils->ansi.sprintf(text, kAboutFormat, identity::kFamily, identity::kEffectName, identity::kMajorVersion,
                               identity::kMinorVersion, identity::kPlatformLabel, kNoticeAndDescription, arrived);
  // Cuts the text to what return_msg can hold with its terminator; the host's message stands last,
  // so it is cut first.
  text[PF_MAX_EFFECT_MSG_LEN] = '\0';
  in_data->utils->ansi.sprintf(out_data->return_msg, "%s", text);
  return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_OutData* out_data) {
  out_data->my_version = identity::kMyVersion;
  out_data->out_flags |= identity::kOutFlags;
  out_data->out_flags2 |= identity::kOutFlags2;
  return PF_Err_NONE;
}

}  // namespace lumivane
