/*
 * Runs the host's 8-bit, 16-bit and float pixel iterators with a function that records its calls,
 * to show that each pixel in the clipped area is visited once with the right pointers and that a
 * failure stops the run. Visits is both the refcon and the log: Record checks the pointers, counts
 * the call and returns the code planned for that pixel. IteratorOf picks the iterator for a pixel
 * type, so each typed test runs at all three depths. Plans go into fail_with before the run, and
 * counts are read after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "standalone/iteration/Iterators.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestWorlds.h"

namespace lumivane::test {
using namespace standalone;
namespace {

// What the per-pixel function saw, per pixel of the destination.
template <class Pixel>
struct Visits {
  PF_EffectWorld* dst = nullptr;
  PF_EffectWorld* src = nullptr;
  // Atomic because Record may run on several threads at once. Atomics cannot be moved, so the
  // vector is sized once in the constructor and cannot grow later.
  std::vector<std::atomic<int>> calls;
  std::atomic<bool> wrong_pointer{false};
  // Pixels whose call fails, and with what code.
  std::vector<PF_Err> fail_with;

  // calls is declared before fail_with and so is initialised first; fail_with takes its size from
  // it, and swapping the two members would read an unbuilt vector.
  Visits(PF_EffectWorld* d, PF_EffectWorld* s)
      : dst(d), src(s), calls(static_cast<std::size_t>(d->width) * d->height), fail_with(calls.size(), PF_Err_NONE) {}

  std::size_t Index(A_long x, A_long y) const { return static_cast<std::size_t>(y) * dst->width + x; }
  int CallsAt(A_long x, A_long y) const { return calls[Index(x, y)].load(); }

  // rowbytes counts bytes and may include padding, so the row is found on a char pointer and only
  // x steps in pixels.
  static Pixel* At(PF_EffectWorld* w, A_long x, A_long y) {
    return reinterpret_cast<Pixel*>(static_cast<char*>(w->data) + static_cast<std::ptrdiff_t>(y) * w->rowbytes) + x;
  }

  static PF_Err Record(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    auto* v = static_cast<Visits*>(refcon);
    // Checked first, since a stray coordinate would index outside calls and fail_with.
    if (x < 0 || y < 0 || x >= v->dst->width || y >= v->dst->height) {
      v->wrong_pointer = true;
      return PF_Err_NONE;
    }
    ++v->calls[v->Index(x, y)];
    Pixel* const expected_in = v->src != nullptr ? At(v->src, x, y) : nullptr;
    if (out != At(v->dst, x, y) || in != expected_in) v->wrong_pointer = true;
    return v->fail_with[v->Index(x, y)];
  }
};

// Left undefined, so a pixel type without an iterator fails to compile.
template <class Pixel>
struct IteratorOf;
template <>
struct IteratorOf<PF_Pixel8> {
  static constexpr auto kIterate = &Iterate8;
};
template <>
struct IteratorOf<PF_Pixel16> {
  static constexpr auto kIterate = &Iterate16;
};
template <>
struct IteratorOf<PF_PixelFloat> {
  static constexpr auto kIterate = &IterateFloat;
};

template <class Pixel>
class IteratorDepth : public ::testing::Test {
 protected:
  static PF_Err Run(CommandFixture& fixture, PF_EffectWorld* src, const PF_Rect* area, Visits<Pixel>& visits,
                    PF_EffectWorld* dst) {
    return IteratorOf<Pixel>::kIterate(&fixture.in_data, 0, 1, src, area, &visits, &Visits<Pixel>::Record, dst);
  }
};
using PixelTypes = ::testing::Types<PF_Pixel8, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(IteratorDepth, PixelTypes);

constexpr int kThreadCounts[] = {1, 3, 0};

TYPED_TEST(IteratorDepth, EveryPixelOnceWithItsPointers) {
  using Pixel = TypeParam;
  for (int threads : kThreadCounts) {
    for (bool with_src : {false, true}) {
      CommandFixture fixture;
      fixture.settings.threads = threads;
      TightWorld<Pixel> dst(37, 29), src(37, 29);
      Visits<Pixel> visits(&dst.world(), with_src ? &src.world() : nullptr);
      EXPECT_EQ(this->Run(fixture, visits.src, nullptr, visits, &dst.world()), PF_Err_NONE);
      EXPECT_FALSE(visits.wrong_pointer) << "threads " << threads;
      for (A_long y = 0; y < 29; ++y)
        for (A_long x = 0; x < 37; ++x) ASSERT_EQ(visits.CallsAt(x, y), 1) << x << "," << y << " threads " << threads;
    }
  }
}

// The area is clipped to the destination, and to the source when there is one.
TYPED_TEST(IteratorDepth, AreaIsClipped) {
  using Pixel = TypeParam;
  // Rectangles are left, top, right, bottom, with right and bottom excluded: {2, 1, 5, 4} covers x
  // 2 to 4 and y 1 to 3, nine pixels.
  struct Case {
    const char* what;
    PF_Rect area;
    A_long src_width, src_height;  // 0: no source
    PF_Rect visited;
  };
  // For example, {-2, 3, 4, 100} on the 9 x 7 destination clips to {0, 3, 4, 7}; an empty or
  // inverted area is no error and visits nothing.
  const Case cases[] = {
      {"inside", {2, 1, 5, 4}, 0, 0, {2, 1, 5, 4}},
      {"over every edge", {-3, -2, 50, 60}, 0, 0, {0, 0, 9, 7}},
      {"partly left and below", {-2, 3, 4, 100}, 0, 0, {0, 3, 4, 7}},
      {"wholly outside", {20, 0, 30, 7}, 0, 0, {0, 0, 0, 0}},
      {"empty", {3, 3, 3, 5}, 0, 0, {0, 0, 0, 0}},
      {"inverted", {5, 5, 2, 2}, 0, 0, {0, 0, 0, 0}},
      {"smaller source", {0, 0, 9, 7}, 6, 4, {0, 0, 6, 4}},
      {"smaller source, area inside it", {1, 1, 3, 3}, 6, 4, {1, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    for (int threads : kThreadCounts) {
      CommandFixture fixture;
      fixture.settings.threads = threads;
      TightWorld<Pixel> dst(9, 7);
      TightWorld<Pixel> src(c.src_width, c.src_height);
      Visits<Pixel> visits(&dst.world(), c.src_width > 0 ? &src.world() : nullptr);
      EXPECT_EQ(this->Run(fixture, visits.src, &c.area, visits, &dst.world()), PF_Err_NONE) << c.what;
      EXPECT_FALSE(visits.wrong_pointer) << c.what;
      for (A_long y = 0; y < 7; ++y)
        for (A_long x = 0; x < 9; ++x) {
          const bool inside = x >= c.visited.left && x < c.visited.right && y >= c.visited.top && y < c.visited.bottom;
          ASSERT_EQ(visits.CallsAt(x, y), inside ? 1 : 0) << c.what << " at " << x << "," << y;
        }
    }
  }
}

TYPED_TEST(IteratorDepth, PixelFunctionWritesTheDestination) {
  using Pixel = TypeParam;
  CommandFixture fixture;
  TightWorld<Pixel> dst(4, 3), src(4, 3);
  src.at(2, 1).alpha = 9;
  src.at(3, 2).red = 5;
  const auto copy = [](void*, A_long, A_long, Pixel* in, Pixel* out) -> PF_Err {
    *out = *in;
    // Changing one channel after the copy shows that the function's own output is kept: merely
    // copying source to destination would leave green at 0.
    out->green = static_cast<decltype(out->green)>(1);
    return PF_Err_NONE;
  };
  EXPECT_EQ(IteratorOf<Pixel>::kIterate(&fixture.in_data, 0, 1, &src.world(), nullptr, nullptr, copy, &dst.world()),
            PF_Err_NONE);
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 4; ++x) {
      Pixel expected = src.at(x, y);
      expected.green = 1;
      EXPECT_EQ(dst.at(x, y), expected) << x << "," << y;
    }
}

// The result is the code of the first failing pixel in the lowest failing row, whatever the
// thread count; with one thread nothing after it runs.
TYPED_TEST(IteratorDepth, FirstFailureStopsAndIsReturned) {
  using Pixel = TypeParam;
  for (int threads : kThreadCounts) {
    // Repeated because the order in which threads reach their failing rows varies from run to run.
    for (int repeat = 0; repeat < 20; ++repeat) {
      CommandFixture fixture;
      fixture.settings.threads = threads;
      TightWorld<Pixel> dst(16, 64);
      Visits<Pixel> visits(&dst.world(), nullptr);
      // Every row from 40 on fails, so several threads report failures at once.
      for (A_long y = 41; y < 64; ++y) visits.fail_with[visits.Index(y % 16, y)] = 1000 + y;
      // Row 40 fails at x 5 and x 9, so 77 must win over 78 within the row and over 1041 to 1063
      // from the rows below.
      visits.fail_with[visits.Index(5, 40)] = 77;
      visits.fail_with[visits.Index(9, 40)] = 78;
      EXPECT_EQ(this->Run(fixture, nullptr, nullptr, visits, &dst.world()), 77) << "threads " << threads;
      // Every row above the failing one ran in full.
      for (A_long y = 0; y < 40; ++y)
        for (A_long x = 0; x < 16; ++x) ASSERT_EQ(visits.CallsAt(x, y), 1) << x << "," << y;
      EXPECT_EQ(visits.CallsAt(5, 40), 1);
      EXPECT_EQ(visits.CallsAt(6, 40), 0) << "the row goes on after its failing pixel";
      // With more threads the rows below may already be running when row 40 fails, so their counts
      // are fixed only for one thread.
      if (threads == 1) {
        for (A_long y = 41; y < 64; ++y)
          for (A_long x = 0; x < 16; ++x) ASSERT_EQ(visits.CallsAt(x, y), 0) << x << "," << y;
      }
    }
  }
}

TYPED_TEST(IteratorDepth, BadArguments) {
  using Pixel = TypeParam;
  CommandFixture fixture;
  TightWorld<Pixel> dst(2, 2);
  Visits<Pixel> visits(&dst.world(), nullptr);
  const auto iterate = IteratorOf<Pixel>::kIterate;
  const auto record = &Visits<Pixel>::Record;
  // Each call leaves out one required argument: the in_data, the destination, then the function.
  // The source and the area are null throughout, which is allowed.
  EXPECT_EQ(iterate(nullptr, 0, 1, nullptr, nullptr, &visits, record, &dst.world()), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(iterate(&fixture.in_data, 0, 1, nullptr, nullptr, &visits, record, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(iterate(&fixture.in_data, 0, 1, nullptr, nullptr, &visits, nullptr, &dst.world()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(visits.CallsAt(0, 0), 0);
}

// The suite hands out the same function, so the tests above cover it as well.
TEST(IterateFloatSuite, ServesTheFloatIterator) { EXPECT_EQ(IterateFloatSuite().iterate, &IterateFloat); }

}  // namespace
}  // namespace lumivane::test
