// A world whose pixels the host owns: the layer, an output, or a checked-out input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

enum class PixelDepth { k8 = 8, k16 = 16, kFloat = 32 };

// Row y of any world, the byte offset formed in 64 bits; unchecked.
template <class Pixel>
Pixel* PixelRow(const PF_EffectWorld& world, std::int64_t y) {
  return reinterpret_cast<Pixel*>(static_cast<std::byte*>(world.data) +
                                  static_cast<std::ptrdiff_t>(y) * world.rowbytes);
}

std::size_t BytesPerPixel(PixelDepth depth);
PF_PixelFormat PixelFormatOf(PixelDepth depth);

// Owns a zeroed buffer with 64-byte aligned rows and the PF_EffectWorld that describes it.
// The extent hint starts as the whole buffer; origin_x/origin_y say where the buffer starts in the
// layer's pixel grid. Copies are deep. The world's platform_ref points back to its HostWorld, so
// the host can answer questions (the pixel format) about worlds it made.
class HostWorld {
 public:
  HostWorld() = default;
  HostWorld(PixelDepth depth, A_long width, A_long height, A_long origin_x = 0, A_long origin_y = 0);
  HostWorld(const HostWorld& other);
  HostWorld& operator=(const HostWorld& other);
  HostWorld(HostWorld&& other) noexcept;
  HostWorld& operator=(HostWorld&& other) noexcept;
  ~HostWorld();

  PixelDepth depth() const { return depth_; }
  A_long width() const { return world_.width; }
  A_long height() const { return world_.height; }
  PF_PixelFormat pixel_format() const { return PixelFormatOf(depth_); }
  bool empty() const { return world_.width <= 0 || world_.height <= 0; }

  PF_EffectWorld* world() { return &world_; }
  const PF_EffectWorld* world() const { return &world_; }

  // Zeroes rows [first_row, end_row), whole rows with their padding, with stores that bypass the
  // cache: a frame cleared for reuse is written over by the effect next, and cache lines filled
  // with zeros would only be read in and written back again. Rows from different threads may be
  // cleared at once.
  void ClearRows(A_long first_row, A_long end_row);

  // Checked access: throws std::out_of_range outside the buffer or for the wrong pixel type.
  template <class Pixel>
  Pixel* Row(A_long y);
  template <class Pixel>
  const Pixel* Row(A_long y) const;
  template <class Pixel>
  Pixel& At(A_long x, A_long y) {
    return CheckedColumn(Row<Pixel>(y), x);
  }
  template <class Pixel>
  const Pixel& At(A_long x, A_long y) const {
    return CheckedColumn(Row<Pixel>(y), x);
  }

 private:
  template <class Pixel>
  Pixel& CheckedColumn(Pixel* row, A_long x) const;
  void* RowBytes(A_long y, std::size_t pixel_size) const;

  struct AlignedFree {
    void operator()(std::byte* p) const;
  };
  PixelDepth depth_ = PixelDepth::k8;
  PF_EffectWorld world_{};
  std::unique_ptr<std::byte[], AlignedFree> storage_;
  std::size_t storage_size_ = 0;
};

}  // namespace lumivane::standalone

#include <stdexcept>

namespace lumivane::standalone {

template <class Pixel>
Pixel* HostWorld::Row(A_long y) {
  return static_cast<Pixel*>(RowBytes(y, sizeof(Pixel)));
}
template <class Pixel>
const Pixel* HostWorld::Row(A_long y) const {
  return static_cast<const Pixel*>(RowBytes(y, sizeof(Pixel)));
}
template <class Pixel>
Pixel& HostWorld::CheckedColumn(Pixel* row, A_long x) const {
  if (x < 0 || x >= world_.width) throw std::out_of_range("HostWorld: column outside the world");
  return row[x];
}

}  // namespace lumivane::standalone
