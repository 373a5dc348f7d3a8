// A picture in memory for the command line and tests: straight-alpha ARGB pixels of one depth,
// in the host's conventions (8-bit 0..255, 16-bit 0..32768, float nominally 0..1 and unlimited),
// rows top to bottom without padding.
#pragma once

#include <span>
#include <variant>
#include <vector>

#include "host/interface/HostInterface.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {

class Image {
 public:
  Image() = default;
  // All pixels (0, 0, 0, 0). Throws std::invalid_argument for a negative size.
  Image(PixelDepth depth, A_long width, A_long height);

  PixelDepth depth() const { return depth_; }
  A_long width() const { return width_; }
  A_long height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // Typed access; throws std::invalid_argument when Pixel is not the image's pixel type and
  // std::out_of_range outside the image.
  template <class Pixel>
  Pixel& At(A_long x, A_long y) {
    return Pixels<Pixel>()[Index(x, y)];
  }
  template <class Pixel>
  const Pixel& At(A_long x, A_long y) const {
    return Pixels<Pixel>()[Index(x, y)];
  }

  // All pixels, row after row.
  template <class Pixel>
  std::span<Pixel> Pixels();
  template <class Pixel>
  std::span<const Pixel> Pixels() const;

  friend bool operator==(const Image& a, const Image& b);

 private:
  std::size_t Index(A_long x, A_long y) const;

  PixelDepth depth_ = PixelDepth::k8;
  A_long width_ = 0;
  A_long height_ = 0;
  std::variant<std::vector<PF_Pixel8>, std::vector<PF_Pixel16>, std::vector<PF_PixelFloat>> pixels_;
};

// A world of the image's size, depth and pixels whose buffer starts at (origin_x, origin_y) of
// the layer's pixel grid.
HostWorld WorldFromImage(const Image& image, A_long origin_x = 0, A_long origin_y = 0);

// The world's pixels as an image (the origin is not kept).
Image ImageFromWorld(const HostWorld& world);

}  // namespace lumivane::standalone

#include <stdexcept>

namespace lumivane::standalone {

template <class Pixel>
std::span<Pixel> Image::Pixels() {
  auto* pixels = std::get_if<std::vector<Pixel>>(&pixels_);
  if (pixels == nullptr) throw std::invalid_argument("Image: pixel type does not match the image's depth");
  return *pixels;
}

template <class Pixel>
std::span<const Pixel> Image::Pixels() const {
  const auto* pixels = std::get_if<std::vector<Pixel>>(&pixels_);
  if (pixels == nullptr) throw std::invalid_argument("Image: pixel type does not match the image's depth");
  return *pixels;
}

}  // namespace lumivane::standalone
