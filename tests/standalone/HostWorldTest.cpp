#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "standalone/world/HostWorld.h"

namespace lumivane::test {
using namespace standalone;
namespace {

// Clearing rows for reuse zeroes exactly those rows, padding included, at every depth and at widths
// whose rows are and are not whole multiples of the alignment; other rows keep their bytes.
TEST(HostWorld, ClearRowsZeroesJustThoseRows) {
  struct Case {
    PixelDepth depth;
    A_long width;
  };
  for (const Case c : {Case{PixelDepth::k8, 16}, Case{PixelDepth::k8, 3}, Case{PixelDepth::k16, 5},
                       Case{PixelDepth::kFloat, 7}, Case{PixelDepth::kFloat, 1}}) {
    HostWorld world(c.depth, c.width, 5);
    PF_EffectWorld& w = *world.world();
    const std::size_t row_bytes = static_cast<std::size_t>(w.rowbytes);
    auto* bytes = static_cast<unsigned char*>(w.data);
    std::memset(bytes, 0xA5, row_bytes * 5);
    world.ClearRows(1, 3);
    for (std::size_t i = 0; i < row_bytes * 5; ++i) {
      const std::size_t row = i / row_bytes;
      const unsigned expected = row == 1 || row == 2 ? 0x00 : 0xA5;
      ASSERT_EQ(bytes[i], expected) << "depth " << static_cast<int>(c.depth) << " width " << c.width << " byte " << i;
    }
    world.ClearRows(4, 4);  // no rows
    EXPECT_EQ(bytes[row_bytes * 4], 0xA5);
    EXPECT_THROW(world.ClearRows(-1, 2), std::out_of_range);
    EXPECT_THROW(world.ClearRows(2, 6), std::out_of_range);
    EXPECT_THROW(world.ClearRows(3, 2), std::out_of_range);
  }
}

// A world holding the previous frame's bytes (0xA5) whose rows count as stale.
HostWorld StaleWorld(PixelDepth depth, A_long width, A_long height) {
  HostWorld world(depth, width, height);
  std::memset(world.world()->data, 0xA5, static_cast<std::size_t>(world.world()->rowbytes) * height);
  world.DeferClearing();
  return world;
}

// Rows [0, height) of `world`, byte by byte (padding included), as 'o' for an old byte 0xA5,
// '0' for zero and 'x' for anything else, one character per row when the row is uniform.
std::string RowPicture(const HostWorld& world) {
  std::string picture;
  const PF_EffectWorld& w = *world.world();
  for (A_long y = 0; y < w.height; ++y) {
    const auto* row = static_cast<const unsigned char*>(w.data) + static_cast<std::ptrdiff_t>(y) * w.rowbytes;
    const auto kind = [](unsigned char b) { return b == 0xA5 ? 'o' : b == 0 ? '0' : 'x'; };
    char first = kind(row[0]);
    for (A_long i = 1; i < w.rowbytes; ++i) {
      if (kind(row[i]) != first) first = '?';
    }
    picture += first;
  }
  return picture;
}

// Stale rows are zeroed whole the first time an operation asks for them, never again (what was
// written since stays), and only for the rows asked; a world that was never deferred, or whose
// rows are all cleared, is left alone.
TEST(StaleRows, EachRowIsZeroedOnceWhenFirstReached) {
  HostWorld world = StaleWorld(PixelDepth::k16, 5, 6);
  PF_EffectWorld& w = *world.world();
  EXPECT_TRUE(HasStaleRows(w));
  EXPECT_EQ(RowPicture(world), "oooooo");
  ClearStaleRows(w, 1, 3, StaleRows::Zeroing::kInCache);
  EXPECT_EQ(RowPicture(world), "o00ooo");
  world.At<PF_Pixel16>(2, 1) = PF_Pixel16{1, 2, 3, 4};  // an operation writes into a cleared row
  ClearStaleRows(w, -4, 4, StaleRows::Zeroing::kStreaming);
  EXPECT_EQ(RowPicture(world), "0?00oo");
  EXPECT_EQ(world.At<PF_Pixel16>(2, 1).red, 2);
  ClearStaleRows(w, 5, 99, StaleRows::Zeroing::kInCache);
  EXPECT_EQ(RowPicture(world), "0?00o0");
  EXPECT_TRUE(world.stale_rows()->AnyStale());
  ClearStaleRows(w, 4, 5, StaleRows::Zeroing::kStreaming);
  EXPECT_FALSE(world.stale_rows()->AnyStale());

  HostWorld fresh(PixelDepth::k8, 3, 2);
  std::memset(fresh.world()->data, 0xA5, static_cast<std::size_t>(fresh.world()->rowbytes) * 2);
  EXPECT_FALSE(HasStaleRows(*fresh.world()));
  ClearStaleRows(*fresh.world(), 0, 2, StaleRows::Zeroing::kStreaming);
  EXPECT_EQ(RowPicture(fresh), "oo");
  PF_EffectWorld foreign{};
  EXPECT_FALSE(HasStaleRows(foreign));
}

// A copy carries which rows are stale and clears apart from the original; a move hands them on.
// A world that shows only part of the frame's buffer (a view one row down) clears the whole frame.
TEST(StaleRows, CopiesMovesAndViewsOfAFrame) {
  HostWorld world = StaleWorld(PixelDepth::kFloat, 2, 3);
  ClearStaleRows(*world.world(), 0, 1, StaleRows::Zeroing::kInCache);
  HostWorld copy = world;
  EXPECT_TRUE(HasStaleRows(*copy.world()));
  ClearStaleRows(*copy.world(), 1, 2, StaleRows::Zeroing::kInCache);
  EXPECT_EQ(RowPicture(copy), "00o");
  EXPECT_EQ(RowPicture(world), "0oo");

  HostWorld moved = std::move(world);
  EXPECT_TRUE(HasStaleRows(*moved.world()));
  EXPECT_FALSE(HasStaleRows(*world.world()));

  PF_EffectWorld view = *moved.world();
  view.data = static_cast<std::byte*>(view.data) + view.rowbytes;
  view.height = 1;
  ClearStaleRows(view, 0, 1, StaleRows::Zeroing::kInCache);
  EXPECT_EQ(RowPicture(moved), "000");
  EXPECT_FALSE(HasStaleRows(*moved.world()));
}

// Threads clearing overlapping rows at once: every row is zeroed exactly once, before any thread
// writes it, so nothing written is lost (run under the tsan preset too).
TEST(StaleRows, ManyThreadsClearOverlappingRows) {
  constexpr A_long kRows = 96;
  constexpr int kThreads = 8;
  HostWorld world = StaleWorld(PixelDepth::k8, 33, kRows);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&world, t] {
      for (A_long y = t; y < kRows; y += kThreads) {
        // Each thread asks for a band around its row, rows other threads write.
        ClearStaleRows(*world.world(), y - 5, y + 6, StaleRows::Zeroing::kInCache);
        world.At<PF_Pixel8>(0, y) = PF_Pixel8{static_cast<A_u_char>(t + 1), 0, 0, 0};
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (A_long y = 0; y < kRows; ++y) {
    EXPECT_EQ(world.At<PF_Pixel8>(0, y).alpha, y % kThreads + 1) << "row " << y;
    EXPECT_EQ(world.At<PF_Pixel8>(32, y).red, 0) << "row " << y;
  }
  EXPECT_FALSE(world.stale_rows()->AnyStale());
}

}  // namespace
}  // namespace lumivane::test
