// Each rendered frame to its own image file, written whole or not at all (a temporary file renamed
// into place), several at once: encoding a frame (PNG above all) takes far longer than rendering it.
#pragma once

#include <functional>

#include "cli/CarriedHeader.h"
#include "cli/OutputFormat.h"
#include "cli/pipeline/FrameSink.h"

namespace lumivane::cli {

// What the input of a frame says about itself, for that frame's output (the layer source's Header).
using HeaderOfFrame = std::function<CarriedHeader(const OutputFrame&)>;

class ImageFileSink : public FrameSink {
 public:
  ImageFileSink(OutputFormat format, int parallel_writes, HeaderOfFrame header_of = {})
      : format_(std::move(format)), parallel_writes_(parallel_writes), header_of_(std::move(header_of)) {}

  bool Exists(const OutputFrame& frame) const override;
  std::uint64_t Write(const OutputFrame& frame, const standalone::HostWorld& pixels) override;
  int ParallelWrites() const override { return parallel_writes_; }

 private:
  OutputFormat format_;
  int parallel_writes_;
  HeaderOfFrame header_of_;
};

}  // namespace lumivane::cli
