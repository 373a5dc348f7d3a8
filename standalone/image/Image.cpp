/*
 * Stores a picture as one packed vector and copies it to and from a HostWorld. WithPixelType turns
 * the run-time depth into a static pixel type: the constructor uses it to choose the vector held
 * in the variant, and the copies and the comparison use it to ask Pixels for that same type. The
 * depth and the variant's alternative must therefore stay in step, or Pixels throws.
 */
#include "standalone/image/Image.h"

#include <cstring>

namespace lumivane::standalone {

namespace {

// Calls f with a value of the pixel type of `depth`.
template <class F>
decltype(auto) WithPixelType(PixelDepth depth, F&& f) {
  switch (depth) {
    case PixelDepth::k8:
      return f(PF_Pixel8{});
    case PixelDepth::k16:
      return f(PF_Pixel16{});
    case PixelDepth::kFloat:
      return f(PF_PixelFloat{});
  }
  throw std::invalid_argument("unknown pixel depth");
}

}  // namespace

Image::Image(PixelDepth depth, A_long width, A_long height) : depth_(depth), width_(width), height_(height) {
  if (width < 0 || height < 0) throw std::invalid_argument("Image: negative size");
  // Both factors are widened before multiplying: 50000 x 50000 gives 2500000000, which a signed
  // 32-bit product could not hold.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  WithPixelType(depth, [&](auto pixel) { pixels_ = std::vector<decltype(pixel)>(count); });
}

std::size_t Image::Index(A_long x, A_long y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) throw std::out_of_range("Image: pixel outside the image");
  // In an image 10 pixels wide, (3, 2) gives 2 * 10 + 3 = 23.
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
}

bool operator==(const Image& a, const Image& b) {
  if (a.depth_ != b.depth_ || a.width_ != b.width_ || a.height_ != b.height_) return false;
  // Bytewise, so a float NaN equals itself and the comparison says "same pixels".
  return WithPixelType(a.depth_, [&](auto pixel) {
    using Pixel = decltype(pixel);
    const auto pa = a.Pixels<Pixel>();
    const auto pb = b.Pixels<Pixel>();
    // An empty span may have a null data pointer, which memcmp must not receive even for zero
    // bytes.
    return pa.empty() || std::memcmp(pa.data(), pb.data(), pa.size_bytes()) == 0;
  });
}

HostWorld WorldFromImage(const Image& image, A_long origin_x, A_long origin_y) {
  HostWorld world(image.depth(), image.width(), image.height(), origin_x, origin_y);
  if (image.empty()) return world;
  WithPixelType(image.depth(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    const auto pixels = image.Pixels<Pixel>();
    const std::size_t width = static_cast<std::size_t>(image.width());
    // Each destination row is located through Row, so the copy assumes nothing about the spacing
    // between the world's rows.
    for (A_long y = 0; y < image.height(); ++y)
      std::memcpy(world.Row<Pixel>(y), pixels.data() + static_cast<std::size_t>(y) * width, width * sizeof(Pixel));
  });
  return world;
}

Image ImageFromWorld(const HostWorld& world) {
  Image image(world.depth(), world.width(), world.height());
  if (image.empty()) return image;
  WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    const auto pixels = image.Pixels<Pixel>();
    const std::size_t width = static_cast<std::size_t>(world.width());
    for (A_long y = 0; y < world.height(); ++y)
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, world.Row<Pixel>(y), width * sizeof(Pixel));
  });
  return image;
}

}  // namespace lumivane::standalone
