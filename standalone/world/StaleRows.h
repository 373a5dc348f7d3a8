// The rows of a reused frame that may still hold the pixels of the frame before it. A frame
// rendered into the previous frame's world is not cleared up front: every host operation zeroes
// the stale rows it is about to write or read (the iterator just before a row's callbacks), and the
// render zeroes the rows no operation reached before it hands the frame back. The frame thus shows zero wherever
// nothing wrote, as if it had been cleared first, without its memory being written twice.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

class HostWorld;

class StaleRows {
 public:
  StaleRows() = default;
  // A copy of a frame copies which of its rows are stale.
  StaleRows(const StaleRows& other);
  StaleRows& operator=(const StaleRows&) = delete;

  // Every row of a world `height` rows high holds old pixels.
  void MarkAllStale(A_long height);
  bool AnyStale() const;

  enum class Zeroing {
    kInCache,    // ordinary stores, which leave the row in cache for what the caller does next
    kStreaming,  // stores that bypass the cache: for a row the caller only writes over next (the
                 // cache keeps what it reads instead), or when nothing follows soon
  };
  // When this returns, rows [first_row, end_row) of `world` (the world these rows describe, clipped
  // to it) hold no old pixels: zeroed here, whole with their padding, or zeroed already, or by
  // another thread meanwhile (waited for). Rows of one world may be cleared from several threads
  // at once.
  void Clear(HostWorld& world, std::int64_t first_row, std::int64_t end_row, Zeroing zeroing);

 private:
  enum State : std::uint8_t { kStale, kClearing, kClear };
  std::atomic<std::uint8_t>& StateOf(A_long y) const { return states_[static_cast<std::size_t>(y)]; }
  bool Claim(A_long y);
  void ZeroClaimed(HostWorld& world, A_long first_row, A_long end_row, Zeroing zeroing);

  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  A_long height_ = 0;
};

}  // namespace lumivane::standalone
