/*
 * Zeroes the rows of a reused frame on demand, from several threads, through one atomic state per
 * row. MarkAllStale sets the rows to kStale; Clear moves a row to kClearing with a
 * compare-and-swap, zeroes it, then stores kClear. That last store must follow the zeroing,
 * because other threads go on as soon as they read it.
 */
#include "standalone/world/StaleRows.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "standalone/world/HostWorld.h"

namespace lumivane::standalone {

StaleRows::StaleRows(const StaleRows& other) : height_(other.height_) {
  if (height_ == 0) return;
  states_ = std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(height_));
  for (A_long y = 0; y < height_; ++y) {
    // A row half cleared while it is copied counts as stale in the copy.
    const std::uint8_t state = other.StateOf(y).load(std::memory_order_acquire);
    StateOf(y).store(state == kClear ? kClear : kStale, std::memory_order_relaxed);
  }
}

void StaleRows::MarkAllStale(A_long height) {
  // An array of the right size is reused. Otherwise it is replaced, so no other thread may be
  // using these rows during the call.
  if (height != height_ || states_ == nullptr) {
    states_ = height > 0 ? std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(height)) : nullptr;
    height_ = height;
  }
  for (A_long y = 0; y < height_; ++y) StateOf(y).store(kStale, std::memory_order_relaxed);
}

bool StaleRows::AnyStale() const {
  for (A_long y = 0; y < height_; ++y) {
    if (StateOf(y).load(std::memory_order_acquire) != kClear) return true;
  }
  return false;
}

bool StaleRows::Claim(A_long y) {
  std::uint8_t expected = kStale;
  // The load spares rows that are already clear the costlier exchange; only one thread can win a
  // row.
  return StateOf(y).load(std::memory_order_acquire) == kStale &&
         StateOf(y).compare_exchange_strong(expected, kClearing, std::memory_order_acq_rel);
}

void StaleRows::ZeroClaimed(HostWorld& world, A_long first_row, A_long end_row, Zeroing zeroing) {
  if (first_row >= end_row) return;
  if (zeroing == Zeroing::kStreaming) {
    world.ClearRows(first_row, end_row);
  } else {
    const PF_EffectWorld& w = *world.world();
    std::memset(PixelRow<std::byte>(w, first_row), 0,
                static_cast<std::size_t>(end_row - first_row) * static_cast<std::size_t>(w.rowbytes));
  }
  for (A_long y = first_row; y < end_row; ++y) StateOf(y).store(kClear, std::memory_order_release);
}

void StaleRows::Clear(HostWorld& world, std::int64_t first_row, std::int64_t end_row, Zeroing zeroing) {
  const A_long first = static_cast<A_long>(std::clamp<std::int64_t>(first_row, 0, height_));
  const A_long end = static_cast<A_long>(std::clamp<std::int64_t>(end_row, first, height_));
  // Runs of rows claimed here are zeroed together; a row another thread claimed is waited for.
  bool others = false;
  A_long run = first;
  // Asked for rows [0, 6) with row 2 taken by another thread, the loop zeroes rows 0 and 1 at y =
  // 2, sets run to 3, and leaves rows 3 to 5 to the call after it.
  for (A_long y = first; y < end; ++y) {
    if (Claim(y)) continue;
    ZeroClaimed(world, run, y, zeroing);
    run = y + 1;
    others = others || StateOf(y).load(std::memory_order_acquire) != kClear;
  }
  ZeroClaimed(world, run, end, zeroing);
  // The rows claimed here are all kClear before any waiting starts, so two threads that need each
  // other's rows cannot deadlock.
  if (!others) return;
  for (A_long y = first; y < end; ++y) {
    while (StateOf(y).load(std::memory_order_acquire) != kClear) std::this_thread::yield();
  }
}

}  // namespace lumivane::standalone
