// The order of each page's changes: stale only next to a newer change of the same page, and the
// table of pages bounded, forgetting the page that has gone longest without a change.
#include <gtest/gtest.h>

#include <cstdint>

#include "cli/preview/PageOrder.h"

namespace lumivane::test {
using cli::preview::PageOrder;
namespace {

TEST(PageOrder, ChangesAreStaleOnlyWithinTheirPage) {
  struct Step {
    std::uint64_t page;
    std::uint64_t sequence;
    bool taken;
  };
  // Page 2 numbers far behind page 1, as a second tab does.
  const Step steps[] = {
      {1, 5, true},  {2, 1, true},  {1, 3, false},                // older than page 1's 5
      {1, 5, false},                                              // the same one again
      {2, 2, true},  {2, 2, false}, {1, 6, true},  {0, 1, true},  // a client without a page id
      {2, 7, true},  {1, 7, true},  {2, 6, false},
  };
  PageOrder order;
  for (const Step& step : steps) {
    EXPECT_EQ(order.Take(step.page, step.sequence), step.taken) << "page " << step.page << ", change " << step.sequence;
  }
  EXPECT_EQ(order.size(), 3u);
}

TEST(PageOrder, TheTableForgetsThePageLongestWithoutAChange) {
  constexpr std::uint64_t kPages = PageOrder::kCapacity;
  PageOrder order;
  for (std::uint64_t page = 1; page <= kPages; ++page) ASSERT_TRUE(order.Take(page, 10));
  ASSERT_TRUE(order.Take(1, 11));  // page 1 is now the one with the latest change; page 2 the oldest
  ASSERT_TRUE(order.Take(kPages + 1, 1));
  EXPECT_EQ(order.size(), PageOrder::kCapacity);
  EXPECT_FALSE(order.Take(1, 11));  // remembered
  EXPECT_FALSE(order.Take(3, 10));  // remembered
  EXPECT_TRUE(order.Take(2, 1));    // forgotten: its next change counts as its first
  // Many more pages, one change each: the table stays at its bound, and the newest are remembered.
  for (std::uint64_t page = 1000; page < 1000 + 10 * kPages; ++page) ASSERT_TRUE(order.Take(page, 1));
  EXPECT_EQ(order.size(), PageOrder::kCapacity);
  EXPECT_FALSE(order.Take(1000 + 10 * kPages - 1, 1));
  EXPECT_TRUE(order.Take(1000, 1));
}

}  // namespace
}  // namespace lumivane::test
