// The utility callback table: pixel iterators, transfer and fill, and the ANSI functions.
#pragma once

#include <cstddef>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

// sprintf and strcpy into effect buffers. When the destination is a buffer the host owns (the
// current command's return_msg or name, or a name in its parameter list) the write stops at that
// buffer's size and stays terminated. Any other destination is the caller's own buffer, whose size
// the host cannot know: it is written whole, as the editing application does.
A_long HostSprintf(A_char* buffer, const A_char* format, ...);
A_char* HostStrcpy(A_char* dest, const A_char* src);

// The size of the host buffer that starts at `destination` in the current command, or 0.
std::size_t HostBufferSize(const void* destination);

PF_UtilCallbacks MakeUtilCallbacks();

}  // namespace lumivane::standalone
