// A world whose pixels the host owns: the layer, an output, or a checked-out input.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/interface/HostInterface.h"
#include "standalone/world/StaleRows.h"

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

  // Hands the world to a new frame with its old pixels still in it: every row counts as stale
  // until a host operation zeroes it (StaleRows), and the render zeroes the rest before it hands
  // the frame back (then MarkCleared).
  void DeferClearing();
  bool has_stale_rows() const { return has_stale_rows_.load(std::memory_order_acquire); }
  StaleRows* stale_rows() { return stale_rows_.get(); }
  // No row is stale any more.
  void MarkCleared() { has_stale_rows_.store(false, std::memory_order_release); }
  // The frame is handed back: no row is stale, and the world no longer says it may have some.
  // Only between commands, when no operation reads the world.
  void FinishedClearing() {
    MarkCleared();
    world_.reserved[kStaleRowsWord] = 0;
  }
  // While rows may be stale, the world's PF_EffectWorld says so in this reserved word of the
  // host's, written only between commands: the samplers' per-sample test is one comparison.
  static constexpr int kStaleRowsWord = 0;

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
  std::atomic<bool> has_stale_rows_{false};
  std::unique_ptr<StaleRows> stale_rows_;
};

// For the host's operations on any world they are handed (the host's own, a view into one, or
// one the effect made): does it belong to a reused frame with rows still stale? Cheap enough to
// ask per sample.
inline bool HasStaleRows(const PF_EffectWorld& world) {
  const auto* owner = static_cast<const HostWorld*>(world.platform_ref);
  return owner != nullptr && owner->has_stale_rows();
}

// The samplers' per-sample test: false means no row of `world` is stale; true sends the sample
// through ClearStaleRows, which asks the world's HostWorld.
inline bool MayHaveStaleRows(const PF_EffectWorld& world) { return world.reserved[HostWorld::kStaleRowsWord] != 0; }

// Before an operation reads or writes rows [first_row, end_row) of `world`: the stale ones among
// them are zeroed. For a world that shows only part of its frame's buffer, the whole frame's
// stale rows are.
void ClearStaleRows(const PF_EffectWorld& world, std::int64_t first_row, std::int64_t end_row,
                    StaleRows::Zeroing zeroing);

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
