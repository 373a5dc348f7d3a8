// Each rendered frame to its own image file, written whole or not at all (a temporary file renamed
// into place), several at once: encoding a frame (PNG above all) takes far longer than rendering it.
#pragma once

#include "cli/OutputFormat.h"
#include "cli/pipeline/FrameSink.h"

namespace lumivane::cli {

class ImageFileSink : public FrameSink {
 public:
  ImageFileSink(OutputFormat format, int parallel_writes) : format_(std::move(format)), parallel_writes_(parallel_writes) {}

  bool Exists(const OutputFrame& frame) const override;
  std::uint64_t Write(const OutputFrame& frame, const standalone::HostWorld& pixels) override;
  int ParallelWrites() const override { return parallel_writes_; }

 private:
  OutputFormat format_;
  int parallel_writes_;
};

}  // namespace lumivane::cli
