/*
 * Owns the pixel memory behind a PF_EffectWorld and keeps that struct in step with it.
 * Construction allocates aligned, zeroed rows and stores a back pointer to the owner in
 * platform_ref, which ClearStaleRows later follows from a bare world to its HostWorld. A frame
 * about to be reused can postpone its clearing with DeferClearing; its rows are then zeroed
 * through StaleRows when ClearStaleRows asks for them. Copies and moves must set platform_ref
 * again, since it holds the owner's address.
 */
#include "standalone/world/HostWorld.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "standalone/world/HostSse2.h"

namespace lumivane::standalone {

namespace {
constexpr std::size_t kRowAlignment = 64;
}

std::size_t BytesPerPixel(PixelDepth depth) {
  switch (depth) {
    case PixelDepth::k8:
      return sizeof(PF_Pixel8);
    case PixelDepth::k16:
      return sizeof(PF_Pixel16);
    case PixelDepth::kFloat:
      return sizeof(PF_PixelFloat);
  }
  throw std::invalid_argument("unknown pixel depth");
}

PF_PixelFormat PixelFormatOf(PixelDepth depth) {
  switch (depth) {
    case PixelDepth::k8:
      return PF_PixelFormat_ARGB32;
    case PixelDepth::k16:
      return PF_PixelFormat_ARGB64;
    case PixelDepth::kFloat:
      return PF_PixelFormat_ARGB128;
  }
  throw std::invalid_argument("unknown pixel depth");
}

HostWorld::HostWorld(PixelDepth depth, A_long width, A_long height, A_long origin_x, A_long origin_y) : depth_(depth) {
  if (width < 0 || height < 0) throw std::invalid_argument("HostWorld: negative size");
  // Rounds the row up to a multiple of 64 bytes. For 17 pixels of 4 bytes, 68 + 63 = 131, and 131
  // / 64 * 64 gives 128.
  const std::size_t row_bytes =
      (static_cast<std::size_t>(width) * BytesPerPixel(depth) + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  // rowbytes is an A_long, so a longer row would not survive the narrowing cast below.
  if (row_bytes > static_cast<std::size_t>(std::numeric_limits<A_long>::max()))
    throw std::length_error("HostWorld: row too long");
  storage_size_ = row_bytes * static_cast<std::size_t>(height);
  // A world with zero width or height allocates nothing and its data pointer stays null.
  if (storage_size_ > 0) {
    storage_.reset(static_cast<std::byte*>(::operator new[](storage_size_, std::align_val_t{kRowAlignment})));
    std::memset(storage_.get(), 0, storage_size_);
  }
  // Only 16-bit worlds carry the deep flag; a float world has the same flags as an 8-bit one.
  world_.world_flags = PF_WorldFlag_WRITEABLE | (depth == PixelDepth::k16 ? PF_WorldFlag_DEEP : 0);
  world_.data = storage_.get();
  world_.rowbytes = static_cast<A_long>(row_bytes);
  world_.width = width;
  world_.height = height;
  world_.extent_hint = PF_Rect{0, 0, width, height};
  world_.pix_aspect_ratio = PF_RationalScale{1, 1};
  world_.origin_x = origin_x;
  world_.origin_y = origin_y;
  world_.platform_ref = this;
}

void HostWorld::ClearRows(A_long first_row, A_long end_row) {
  // An empty range is accepted, including one at the very end: rows 10 to 10 of a world 10 high
  // clear nothing.
  if (first_row < 0 || end_row > world_.height || first_row > end_row)
    throw std::out_of_range("HostWorld::ClearRows: rows outside the world");
  const std::size_t row_bytes = static_cast<std::size_t>(world_.rowbytes);
  std::byte* block = storage_.get() + static_cast<std::size_t>(first_row) * row_bytes;
  std::size_t bytes = static_cast<std::size_t>(end_row - first_row) * row_bytes;
#if LUMIVANE_HOST_SSE2
  // Rows start on 64-byte boundaries and are whole multiples of 64 bytes long.
  const __m128i zero = _mm_setzero_si128();
  for (; bytes >= kRowAlignment; bytes -= kRowAlignment, block += kRowAlignment) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(block), zero);
    _mm_stream_si128(reinterpret_cast<__m128i*>(block + 16), zero);
    _mm_stream_si128(reinterpret_cast<__m128i*>(block + 32), zero);
    _mm_stream_si128(reinterpret_cast<__m128i*>(block + 48), zero);
  }
  // Streaming stores are weakly ordered: make them visible before anyone reads the rows.
  _mm_sfence();
#endif
  // After the SSE2 loop nothing is left, as the length is a multiple of 64; in a scalar build this
  // call clears the whole range.
  if (bytes > 0) std::memset(block, 0, bytes);
}

// Pixels are not touched here: all rows are only recorded as stale. A world of height 0 has none,
// so both its flag and its reserved word say so.
void HostWorld::DeferClearing() {
  if (stale_rows_ == nullptr) stale_rows_ = std::make_unique<StaleRows>();
  stale_rows_->MarkAllStale(world_.height);
  has_stale_rows_.store(world_.height > 0, std::memory_order_release);
  world_.reserved[kStaleRowsWord] = world_.height > 0 ? 1 : 0;
}

void ClearStaleRows(const PF_EffectWorld& world, std::int64_t first_row, std::int64_t end_row,
                    StaleRows::Zeroing zeroing) {
  auto* owner = static_cast<HostWorld*>(world.platform_ref);
  if (owner == nullptr || !owner->has_stale_rows()) return;
  const PF_EffectWorld& own = *owner->world();
  // With the same first pixel and the same stride, row numbers mean the same in both worlds, so
  // the requested range can be passed on unchanged.
  if (world.data == own.data && world.rowbytes == own.rowbytes) {
    owner->stale_rows()->Clear(*owner, first_row, end_row, zeroing);
    return;
  }
  // A view into the frame: which of its rows it shows is not worth working out on this rare path.
  owner->stale_rows()->Clear(*owner, 0, own.height, StaleRows::Zeroing::kStreaming);
  // Every row of the frame was zeroed just above, so no stale mark needs to remain.
  owner->MarkCleared();
}

HostWorld::HostWorld(const HostWorld& other) : depth_(other.depth_), world_(other.world_) {
  storage_size_ = other.storage_size_;
  if (storage_size_ > 0) {
    storage_.reset(static_cast<std::byte*>(::operator new[](storage_size_, std::align_val_t{kRowAlignment})));
    std::memcpy(storage_.get(), other.storage_.get(), storage_size_);
  }
  world_.data = storage_.get();
  world_.platform_ref = this;
  // The memcpy brought the old contents of stale rows along, so the copy needs its own record of
  // which rows those are.
  if (other.has_stale_rows()) {
    stale_rows_ = std::make_unique<StaleRows>(*other.stale_rows_);
    has_stale_rows_.store(true, std::memory_order_release);
  }
}

HostWorld& HostWorld::operator=(const HostWorld& other) {
  // Builds the full copy first and then moves it in, so an allocation that throws leaves this
  // world unchanged.
  if (this != &other) *this = HostWorld(other);
  return *this;
}

// The heap block changes owner without moving, so world_.data stays valid and only platform_ref
// has to be redirected. The source is left as an empty world with no storage and no stale rows.
HostWorld::HostWorld(HostWorld&& other) noexcept
    : depth_(other.depth_),
      world_(other.world_),
      storage_(std::move(other.storage_)),
      storage_size_(other.storage_size_),
      has_stale_rows_(other.has_stale_rows()),
      stale_rows_(std::move(other.stale_rows_)) {
  world_.platform_ref = this;
  other.world_ = PF_EffectWorld{};
  other.storage_size_ = 0;
  other.MarkCleared();
}

HostWorld& HostWorld::operator=(HostWorld&& other) noexcept {
  // Without this test a self-move would blank the world's own description further down.
  if (this != &other) {
    depth_ = other.depth_;
    world_ = other.world_;
    storage_ = std::move(other.storage_);
    storage_size_ = other.storage_size_;
    has_stale_rows_.store(other.has_stale_rows(), std::memory_order_release);
    stale_rows_ = std::move(other.stale_rows_);
    world_.platform_ref = this;
    other.world_ = PF_EffectWorld{};
    other.storage_size_ = 0;
    other.MarkCleared();
  }
  return *this;
}

HostWorld::~HostWorld() = default;

// Memory from the aligned operator new[] must be released with the same alignment value.
void HostWorld::AlignedFree::operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t{kRowAlignment}); }

// Compares sizes, not types, so any pixel type as large as the depth's own passes. A wrong size or
// row throws instead of yielding a pointer.
void* HostWorld::RowBytes(A_long y, std::size_t pixel_size) const {
  if (pixel_size != BytesPerPixel(depth_)) throw std::out_of_range("HostWorld: pixel type does not match depth");
  if (y < 0 || y >= world_.height) throw std::out_of_range("HostWorld: row outside the world");
  return storage_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(world_.rowbytes);
}

}  // namespace lumivane::standalone
