/*
 * Runs ParallelFor on the TBB and the thread pool backend to show that a range is split into
 * blocks that cover each index once, that a block's exception reaches the caller and that loops
 * may nest. The body receives half-open blocks [first, last) and may run on several threads at
 * once, so the tests count in atomics, except where a single thread is asked for. The backend is a
 * test parameter; the last test alone checks which one is the default.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "standalone/parallel/ParallelFor.h"
#include "standalone/parallel/ThreadSanitizerBuild.h"

namespace lumivane::test {
using namespace standalone;
namespace {

struct Range {
  std::int64_t begin, end;
};

class ParallelForBackend : public ::testing::TestWithParam<ParallelBackend> {};

INSTANTIATE_TEST_SUITE_P(Backends, ParallelForBackend,
                         ::testing::Values(ParallelBackend::kTbb, ParallelBackend::kThreadPool),
                         [](const ::testing::TestParamInfo<ParallelBackend>& info) {
                           return std::string(info.param == ParallelBackend::kTbb ? "Tbb" : "ThreadPool");
                         });

// Every index of the range is covered by exactly one block, and no block leaves the range.
TEST_P(ParallelForBackend, CoversEveryIndexOnce) {
  // {9, 3} is reversed and counts as empty, two ranges start below zero, and {0, 3} with 64
  // threads has fewer indices than threads.
  const Range ranges[] = {{0, 0}, {5, 5}, {9, 3}, {0, 1}, {0, 3}, {5, 1005}, {-37, 1000}, {-100, -20}};
  for (const Range r : ranges) {
    for (int threads : {1, 2, 4, 0, 64}) {
      const std::int64_t size = r.end > r.begin ? r.end - r.begin : 0;
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(size));
      std::atomic<bool> outside{false};
      ParallelFor(GetParam(), r.begin, r.end, threads, [&](std::int64_t first, std::int64_t last) {
        // An empty block is flagged too, so for an empty range the body must not be called at all.
        if (first < r.begin || last > r.end || first >= last) outside = true;
        // Slots are offsets from begin: for {-37, 1000} index -37 goes to slot 0. Stopping once
        // outside is set keeps a stray block from writing past hits.
        for (std::int64_t i = first; i < last && !outside; ++i) ++hits[static_cast<std::size_t>(i - r.begin)];
      });
      EXPECT_FALSE(outside) << r.begin << ".." << r.end << " threads " << threads;
      for (std::int64_t i = 0; i < size; ++i)
        ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), 1)
            << "index " << r.begin + i << " of " << r.begin << ".." << r.end << " threads " << threads;
    }
  }
}

TEST_P(ParallelForBackend, OneThreadRunsInlineAsOneBlock) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<Range> blocks;  // unsynchronised on purpose: the single-thread path must not leave the caller
  bool other_thread = false;
  ParallelFor(GetParam(), 3, 50, 1, [&](std::int64_t first, std::int64_t last) {
    other_thread |= std::this_thread::get_id() != caller;
    blocks.push_back({first, last});
  });
  EXPECT_FALSE(other_thread);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].begin, 3);
  EXPECT_EQ(blocks[0].end, 50);
}

TEST_P(ParallelForBackend, RethrowsAnExceptionOfABlock) {
  for (int threads : {1, 4, 0}) {
    try {
      ParallelFor(GetParam(), 0, 1000, threads, [](std::int64_t first, std::int64_t last) {
        // Exactly one block holds index 500 however the range is split, so one throw is certain
        // for each thread count.
        if (first <= 500 && 500 < last) throw std::runtime_error("block with 500");
      });
      ADD_FAILURE() << "no exception, threads " << threads;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "block with 500");
    }
  }
}

// When several blocks throw, one of their exceptions comes back, and the pool still works afterwards.
TEST_P(ParallelForBackend, ManyThrowingBlocksThenNormalUse) {
  for (int round = 0; round < 10; ++round) {
    EXPECT_THROW(ParallelFor(GetParam(), 0, 400, 4,
                             [](std::int64_t first, std::int64_t) {
                               // The block that starts at 0 is even, so at least one block throws
                               // in each round.
                               if (first % 2 == 0) throw std::out_of_range("even block");
                             }),
                 std::out_of_range);
    std::atomic<std::int64_t> sum{0};
    ParallelFor(GetParam(), 0, 400, 4, [&](std::int64_t first, std::int64_t last) {
      for (std::int64_t i = first; i < last; ++i) sum += i;
    });
    EXPECT_EQ(sum.load(), 400 * 399 / 2);
  }
}

// Loops inside loops and loops from several threads at once all finish with every index done.
TEST_P(ParallelForBackend, NestedAndConcurrentCalls) {
  constexpr int kCallers = 6, kOuter = 16, kInner = 100;
  std::vector<std::atomic<int>> hits(kCallers * kOuter * kInner);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      ParallelFor(GetParam(), 0, kOuter, 4, [&](std::int64_t first, std::int64_t last) {
        // Inner loops start on threads already busy with an outer block; if waiting for them tied
        // up all the workers, this would hang.
        for (std::int64_t o = first; o < last; ++o)
          ParallelFor(GetParam(), 0, kInner, 3, [&](std::int64_t a, std::int64_t b) {
            // Each caller, outer and inner index has its own slot, up to (5 * 16 + 15) * 100 + 99
            // = 9599 of 9600.
            for (std::int64_t i = a; i < b; ++i) ++hits[static_cast<std::size_t>((c * kOuter + o) * kInner + i)];
          });
      });
    });
  }
  for (std::thread& t : callers) t.join();
  for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i;
}

TEST(ParallelFor, DefaultBackendAndCores) {
#if LUMIVANE_HAVE_TBB && !defined(LUMIVANE_THREAD_SANITIZER)
  EXPECT_EQ(DefaultParallelBackend(), ParallelBackend::kTbb);
#else
  EXPECT_EQ(DefaultParallelBackend(), ParallelBackend::kThreadPool);
#endif
  // std::thread::hardware_concurrency may report 0; the count given here may not.
  EXPECT_GE(HardwareThreads(), 1);
}

}  // namespace
}  // namespace lumivane::test
