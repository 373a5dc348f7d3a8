// The one layer a preview was started with (an image file or the built-in test card), read once
// for each render depth the page asks for and kept for the session.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

class PreviewLayer {
 public:
  // Probes the file (an empty path: the test card). Throws CliError for a file the command refuses.
  explicit PreviewLayer(std::string input);

  const std::string& input() const { return input_; }
  A_long width() const { return width_; }
  A_long height() const { return height_; }
  standalone::PixelDepth natural_depth() const { return natural_depth_; }

  // The layer at a depth, read on first use. The world stays valid for the session; it is only
  // read from then on, so renders on several threads may share it.
  const standalone::HostWorld& At(standalone::PixelDepth depth);

 private:
  std::string input_;
  A_long width_ = 0;
  A_long height_ = 0;
  standalone::PixelDepth natural_depth_ = standalone::PixelDepth::k8;
  std::mutex mutex_;
  std::map<standalone::PixelDepth, std::unique_ptr<standalone::HostWorld>> worlds_;
};

}  // namespace lumivane::cli::preview
