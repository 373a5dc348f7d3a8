// Only each page's newest request renders: one waiting is answered "superseded" when a newer one of
// its page comes, one older than a request already taken from its page is refused, the requests of
// two pages both render in the order they came, failures come back as messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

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
    return renderer.Render(1, 1, [&] {
      busy.set_value();
      released.wait();
      return std::string("one");
    });
  });
  busy.get_future().wait();
  // Two more arrive while it renders; whichever registers first, only sequence 3 may render.
  auto second = std::async(std::launch::async, [&] {
    return renderer.Render(1, 2, [&] {
      ++second_ran;
      return std::string("two");
    });
  });
  auto third =
      std::async(std::launch::async, [&] { return renderer.Render(1, 3, [] { return std::string("three"); }); });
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
  EXPECT_EQ(renderer.Render(1, 5, [] { return std::string("a"); }).result, Result::kDone);
  bool ran = false;
  EXPECT_EQ(renderer
                .Render(1, 4,
                        [&] {
                          ran = true;
                          return std::string();
                        })
                .result,
            Result::kSuperseded);
  EXPECT_EQ(renderer
                .Render(1, 5,
                        [&] {
                          ran = true;
                          return std::string();
                        })
                .result,
            Result::kSuperseded);
  EXPECT_FALSE(ran);
  EXPECT_EQ(renderer.Render(1, 6, [] { return std::string("b"); }).body, "b");
}

// Page 2 numbers far behind page 1 (a second tab): its request waits beside page 1's and renders,
// in the order they came; page 1's newer request replaces only page 1's own.
TEST(NewestOnlyRenderer, EachPageGetsItsNewestFrame) {
  NewestOnlyRenderer renderer;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  std::vector<std::string> rendered;  // only the one worker appends
  const auto work = [&](const char* name) {
    return [&rendered, name] {
      rendered.emplace_back(name);
      return std::string(name);
    };
  };

  auto first = std::async(std::launch::async, [&] {
    return renderer.Render(1, 10, [&] {
      busy.set_value();
      released.wait();
      return std::string("1:10");
    });
  });
  busy.get_future().wait();
  // Until each request waits (or, were it refused, has its answer already).
  const auto until_waiting = [&](std::size_t count, const std::future<NewestOnlyRenderer::Outcome>& request) {
    while (renderer.waiting() != count && request.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      std::this_thread::yield();
    }
  };
  auto page_one_older = std::async(std::launch::async, [&] { return renderer.Render(1, 11, work("1:11")); });
  until_waiting(1, page_one_older);
  auto page_two = std::async(std::launch::async, [&] { return renderer.Render(2, 1, work("2:1")); });
  until_waiting(2, page_two);
  auto page_one_newer = std::async(std::launch::async, [&] { return renderer.Render(1, 12, work("1:12")); });
  const NewestOnlyRenderer::Outcome replaced = page_one_older.get();  // answered without the worker
  EXPECT_EQ(renderer.waiting(), 2u);
  // Page 2's own number 1 again, and page 1's 11 after its 12: both stale.
  EXPECT_EQ(renderer.Render(2, 1, work("stale")).result, Result::kSuperseded);
  EXPECT_EQ(renderer.Render(1, 11, work("stale")).result, Result::kSuperseded);
  release.set_value();

  EXPECT_EQ(first.get().body, "1:10");
  EXPECT_EQ(replaced.result, Result::kSuperseded);
  EXPECT_EQ(page_two.get().body, "2:1");
  EXPECT_EQ(page_one_newer.get().body, "1:12");
  EXPECT_EQ(rendered, (std::vector<std::string>{"2:1", "1:12"}));
}

TEST(NewestOnlyRenderer, AFailureComesBackAsItsMessageAndTheWorkerGoesOn) {
  NewestOnlyRenderer renderer;
  const NewestOnlyRenderer::Outcome failed =
      renderer.Render(1, 1, []() -> std::string { throw CliError("Radius: 20000 is outside the valid range"); });
  EXPECT_EQ(failed.result, Result::kFailed);
  EXPECT_EQ(failed.error, "Radius: 20000 is outside the valid range");
  EXPECT_EQ(renderer.Render(1, 2, [] { return std::string("next"); }).body, "next");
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
      return renderer.Render(1, 1, [&] {
        busy.set_value();
        released.wait();
        return std::string("one");
      });
    });
    busy.get_future().wait();
    waiting = std::async(std::launch::async, [&] { return renderer.Render(1, 2, [] { return std::string("two"); }); });
    while (renderer.waiting() != 1) std::this_thread::yield();  // the second request is in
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
