// Only the newest request renders: one waiting is answered "superseded" when a newer one comes,
// one older than a request already taken is refused, failures come back as messages.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "cli/CliError.h"
#include "cli/preview/NewestOnlyRenderer.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::preview;
namespace {

using Result = NewestOnlyRenderer::Result;

TEST(NewestOnlyRenderer, AWaitingRequestIsSupersededByANewerOne) {
  NewestOnlyRenderer renderer;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  std::atomic<int> second_ran{0};

  // The first request holds the worker until released.
  auto first = std::async(std::launch::async, [&] {
    return renderer.Render(1, [&] {
      busy.set_value();
      released.wait();
      return std::string("one");
    });
  });
  busy.get_future().wait();
  // Two more arrive while it renders; whichever registers first, only sequence 3 may render.
  auto second = std::async(std::launch::async, [&] {
    return renderer.Render(2, [&] {
      ++second_ran;
      return std::string("two");
    });
  });
  auto third = std::async(std::launch::async, [&] { return renderer.Render(3, [] { return std::string("three"); }); });
  const NewestOnlyRenderer::Outcome second_outcome = second.get();  // answered without waiting for the worker
  release.set_value();

  EXPECT_EQ(first.get().body, "one");
  EXPECT_EQ(second_outcome.result, Result::kSuperseded);
  const NewestOnlyRenderer::Outcome third_outcome = third.get();
  EXPECT_EQ(third_outcome.result, Result::kDone);
  EXPECT_EQ(third_outcome.body, "three");
  EXPECT_EQ(second_ran, 0);
}

TEST(NewestOnlyRenderer, RequestsNotNewerThanOneTakenAreRefused) {
  NewestOnlyRenderer renderer;
  EXPECT_EQ(renderer.Render(5, [] { return std::string("a"); }).result, Result::kDone);
  bool ran = false;
  EXPECT_EQ(renderer
                .Render(4,
                        [&] {
                          ran = true;
                          return std::string();
                        })
                .result,
            Result::kSuperseded);
  EXPECT_EQ(renderer
                .Render(5,
                        [&] {
                          ran = true;
                          return std::string();
                        })
                .result,
            Result::kSuperseded);
  EXPECT_FALSE(ran);
  EXPECT_EQ(renderer.Render(6, [] { return std::string("b"); }).body, "b");
}

TEST(NewestOnlyRenderer, AFailureComesBackAsItsMessageAndTheWorkerGoesOn) {
  NewestOnlyRenderer renderer;
  const NewestOnlyRenderer::Outcome failed =
      renderer.Render(1, []() -> std::string { throw CliError("Radius: 20000 is outside the valid range"); });
  EXPECT_EQ(failed.result, Result::kFailed);
  EXPECT_EQ(failed.error, "Radius: 20000 is outside the valid range");
  EXPECT_EQ(renderer.Render(2, [] { return std::string("next"); }).body, "next");
}

TEST(NewestOnlyRenderer, StoppingAnswersTheWaitingRequest) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  std::future<NewestOnlyRenderer::Outcome> first;
  std::future<NewestOnlyRenderer::Outcome> waiting;
  std::thread releaser;
  {
    NewestOnlyRenderer renderer;
    first = std::async(std::launch::async, [&] {
      return renderer.Render(1, [&] {
        busy.set_value();
        released.wait();
        return std::string("one");
      });
    });
    busy.get_future().wait();
    waiting = std::async(std::launch::async, [&] { return renderer.Render(2, [] { return std::string("two"); }); });
    while (renderer.newest_sequence() != 2) std::this_thread::yield();  // the second request is in
    // The frame in progress finishes while the renderer stops; the waiting request is answered
    // either way (superseded, or rendered when the worker took it first), and nothing hangs.
    releaser = std::thread([&] { release.set_value(); });
  }
  releaser.join();
  EXPECT_EQ(first.get().body, "one");
  const Result second = waiting.get().result;
  EXPECT_TRUE(second == Result::kSuperseded || second == Result::kDone);
}

}  // namespace
}  // namespace lumivane::test
