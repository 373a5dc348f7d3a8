#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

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

}  // namespace
}  // namespace lumivane::test
