/*
 * Refuses an image by its declared size alone, testing for an empty one first and then for one too
 * large.
 */
#include "cli/ImageLimits.h"

#include <string>

#include "cli/CliError.h"

namespace lumivane::cli {

void CheckImageSize(std::int64_t width, std::int64_t height, const char* what) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1)
    throw CliError(ErrorKind::kInput, std::string(what) + ": the image has no pixels (" + size + ")");
  // The sides are tested first, so the product is at most 2^30 when it is formed; 32768 x 8192 is
  // exactly 2^28 and passes.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    throw CliError(ErrorKind::kInput, std::string(what) + ": the image is too large (" + size + "); the limit is " +
                                          std::to_string(kMaxImageSide) + " pixels per side and " +
                                          std::to_string(kMaxImagePixels) + " (2^28) pixels in all");
  }
}

}  // namespace lumivane::cli
