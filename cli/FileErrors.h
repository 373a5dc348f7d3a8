// What a failed file operation's error number means, in the words a user acts on.
#pragma once

#include <string>

namespace lumivane::cli {

// "the disk is full (No space left on device)", "Permission denied", ...
std::string DescribeFileError(int error);

}  // namespace lumivane::cli
