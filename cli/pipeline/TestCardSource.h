// The built-in test card as the layer of every frame.
#pragma once

#include "cli/pipeline/LayerSource.h"
#include "cli/pipeline/SharedStill.h"

namespace lumivane::cli {

class TestCardSource : public LayerSource {
 public:
  LayerFormat Prepare(const std::vector<OutputFrame>& frames) override;
  std::shared_ptr<const standalone::HostWorld> Layer(const OutputFrame& frame, standalone::PixelDepth depth) override;
  int ParallelReads() const override { return 1; }
  std::vector<std::string> Files(const std::vector<OutputFrame>&) const override { return {}; }

 private:
  SharedStill card_;
};

}  // namespace lumivane::cli
