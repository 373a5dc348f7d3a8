/*
 * Encodes a frame into the temporary path that WriteAtomically supplies, with the header from the
 * callback if there is one, and reports the size of the finished file.
 */
#include "cli/pipeline/ImageFileSink.h"

#include <cstdio>
#include <filesystem>

#include "cli/AtomicOutput.h"
#include "cli/ImageFiles.h"

namespace lumivane::cli {

// Outputs are only ever renamed into place once complete, so an existing file is a whole one.
bool ImageFileSink::Exists(const OutputFrame& frame) const {
  // The error_code overload does not throw, so a path that cannot be examined counts as not there.
  std::error_code error;
  return std::filesystem::is_regular_file(frame.path, error);
}

std::uint64_t ImageFileSink::Write(const OutputFrame& frame, const standalone::HostWorld& pixels) {
  // Calling an empty std::function would throw, hence the fallback to an empty header.
  const CarriedHeader header = header_of_ ? header_of_(frame) : CarriedHeader{};
  ContainedSamples contained;
  WriteAtomically(frame.path,
                  [&](const std::string& temp) { contained = WriteWorldFile(pixels, temp, format_, header); });
  const std::string warning = OutputSamplesWarning(frame.path, contained.count, contained.largest);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(frame.path, error);
  // The frame is already written here, so a failed size query gives 0 bytes, not a failed write.
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace lumivane::cli
