/*
 * Puts a plain cause before the system's text for a full disk, a used-up quota or a read-only file
 * system, and otherwise returns that text alone.
 */
#include "cli/FileErrors.h"

#include <cerrno>
#include <cstring>

namespace lumivane::cli {

std::string DescribeFileError(int error) {
  const std::string system = std::strerror(error);
  switch (error) {
    case ENOSPC:
      return "the disk is full (" + system + ")";
    case EDQUOT:
      return "the disk quota is used up (" + system + ")";
    case EROFS:
      return "the file system is read-only (" + system + ")";
    default:
      return system;
  }
}

}  // namespace lumivane::cli
