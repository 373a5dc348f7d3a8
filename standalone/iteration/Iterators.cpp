#include "standalone/iteration/Iterators.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "standalone/HostCommand.h"
#include "standalone/parallel/ParallelFor.h"
#include "standalone/world/HostWorld.h"
#include "standalone/world/Rects.h"

namespace lumivane::standalone {

namespace {

// The lowest failing row and its error. A row below the lowest failure found so far still runs,
// so the result is the first failing pixel of the lowest failing row, whatever the thread count.
class FirstFailure {
 public:
  bool RowMayRun(std::int64_t y) const { return y < row_.load(std::memory_order_relaxed); }

  void Report(std::int64_t y, PF_Err err) {
    std::lock_guard lock(mutex_);
    if (y < row_.load(std::memory_order_relaxed)) {
      err_ = err;
      row_.store(y, std::memory_order_relaxed);
    }
  }

  PF_Err Result() {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  std::atomic<std::int64_t> row_{std::numeric_limits<std::int64_t>::max()};
  std::mutex mutex_;
  PF_Err err_ = PF_Err_NONE;
};

// One row: the pixel function over precomputed pointers, nothing else checked per pixel. Everything
// it needs arrives by value and each form is kept out of line, so that its loop has the
// callee-saved registers to itself and keeps refcon, row and the rest in them across the calls
// (inlined into the row loop, two of them went to the stack and were loaded again for every
// pixel). Returns the first failing pixel's error.
template <class Pixel, class PixelFunc>
[[gnu::noinline]] PF_Err RunRow(PixelFunc pix_fn, void* refcon, A_long left, A_long right, A_long y, Pixel* out) {
  for (A_long x = left; x < right; ++x, ++out) {
    const PF_Err err = pix_fn(refcon, x, y, nullptr, out);
    if (err != PF_Err_NONE) [[unlikely]]
      return err;
  }
  return PF_Err_NONE;
}

// The same with an input pixel for each output pixel.
template <class Pixel, class PixelFunc>
[[gnu::noinline]] PF_Err RunRowWithInput(PixelFunc pix_fn, void* refcon, A_long left, A_long right, A_long y, Pixel* in,
                                         Pixel* out) {
  for (A_long x = left; x < right; ++x, ++out, ++in) {
    const PF_Err err = pix_fn(refcon, x, y, in, out);
    if (err != PF_Err_NONE) [[unlikely]]
      return err;
  }
  return PF_Err_NONE;
}

template <class Pixel, class PixelFunc>
PF_Err IterateRows(PF_InData* in_data, PF_EffectWorld* src, const PF_Rect* area, void* refcon, PixelFunc pix_fn,
                   PF_EffectWorld* dst) {
  if (in_data == nullptr || dst == nullptr || pix_fn == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err code = PF_Err_NONE;
  if (InjectedFault(in_data->effect_ref, HostCallback::kIterator, &code)) return code;
  if (dst->data == nullptr) return dst->width <= 0 || dst->height <= 0 ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
  PF_Rect rect = IntersectRects(area != nullptr ? *area : WorldBounds(*dst), WorldBounds(*dst));
  if (src != nullptr) {
    if (src->data == nullptr) return src->width <= 0 || src->height <= 0 ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    rect = IntersectRects(rect, WorldBounds(*src));
  }
  if (rect.left >= rect.right || rect.top >= rect.bottom) return PF_Err_NONE;

  FirstFailure failure;
  const A_long left = rect.left, right = rect.right;
  // Rows of a reused frame still holding the previous frame are zeroed just before their callbacks
  // run, so is a row that a callback leaves unwritten: a source row in cache for the reads that
  // follow, a destination row with stores that bypass the cache. Zeroed in cache, a destination
  // row pushed the pixels the callbacks sample out of it, and the frame took longer on one thread
  // and on all of them.
  const bool clear_src = src != nullptr && HasStaleRows(*src);
  const bool clear_dst = HasStaleRows(*dst);
  const auto run_rows = [&](std::int64_t first_row, std::int64_t end_row) {
    for (std::int64_t y = first_row; y < end_row && failure.RowMayRun(y); ++y) {
      if (clear_src) [[unlikely]]
        ClearStaleRows(*src, y, y + 1, StaleRows::Zeroing::kInCache);
      if (clear_dst) ClearStaleRows(*dst, y, y + 1, StaleRows::Zeroing::kStreaming);
      Pixel* out = PixelRow<Pixel>(*dst, y) + left;
      Pixel* in = src != nullptr ? PixelRow<Pixel>(*src, y) + left : nullptr;
      const A_long row = static_cast<A_long>(y);
      const PF_Err err = in == nullptr ? RunRow(pix_fn, refcon, left, right, row, out)
                                       : RunRowWithInput(pix_fn, refcon, left, right, row, in, out);
      if (err != PF_Err_NONE) {
        failure.Report(y, err);
        return;
      }
    }
  };
  // A C callback must not let an exception out: the pool's own failures become host errors.
  try {
    ParallelFor(rect.top, rect.bottom, ThreadsOf(in_data->effect_ref), run_rows);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return failure.Result();
}

}  // namespace

PF_Err Iterate8(PF_InData* in_data, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst) {
  return IterateRows<PF_Pixel8>(in_data, src, area, refcon, pix_fn, dst);
}

PF_Err Iterate16(PF_InData* in_data, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                 PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst) {
  return IterateRows<PF_Pixel16>(in_data, src, area, refcon, pix_fn, dst);
}

PF_Err IterateFloat(PF_InData* in_data, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst) {
  return IterateRows<PF_PixelFloat>(in_data, src, area, refcon, pix_fn, dst);
}

const PF_iterateFloatSuite1& IterateFloatSuite() {
  static const PF_iterateFloatSuite1 suite{&IterateFloat};
  return suite;
}

}  // namespace lumivane::standalone
