// The render pipeline's ordering between its stages, with a source and a sink held in memory, so
// that one frame can be made late on purpose.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/pipeline/RenderPipeline.h"

namespace lumivane::test {
using namespace cli;
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

constexpr int kSide = 8;

// Signals between the test's source and render: frame 0's layer is held back until frame 3 has
// rendered, or for a bounded time when the pipeline (rightly) does not render that far ahead.
struct LateFirstLayer {
  std::mutex mutex;
  std::condition_variable changed;
  bool third_rendered = false;
};

class LateFirstFrameSource : public LayerSource {
 public:
  explicit LateFirstFrameSource(LateFirstLayer& late) : late_(late) {}
  LayerFormat Prepare(const std::vector<OutputFrame>&) override {
    LayerFormat format;
    format.width = format.height = kSide;
    return format;
  }
  std::shared_ptr<const HostWorld> Layer(const OutputFrame& frame, PixelDepth depth) override {
    if (frame.number == 0) {
      std::unique_lock lock(late_.mutex);
      late_.changed.wait_for(lock, std::chrono::seconds(1), [&] { return late_.third_rendered; });
    }
    return std::make_shared<HostWorld>(depth, kSide, kSide);
  }
  int ParallelReads() const override { return 4; }
  std::vector<std::string> Files(const std::vector<OutputFrame>&) const override { return {}; }

 private:
  LateFirstLayer& late_;
};

// One writer that must get the frames in plan order, as a video encoder does.
class InOrderSink : public FrameSink {
 public:
  bool Exists(const OutputFrame&) const override { return false; }
  std::uint64_t Write(const OutputFrame& frame, const HostWorld&) override {
    written.push_back(frame.number);
    return 1;
  }
  int ParallelWrites() const override { return 1; }
  std::vector<std::int64_t> written;
};

// A source that must start its reads in plan order, one at a time (as a decoder does), and
// finishes them side by side: it records the order of the starts, any start that overlaps
// another, and whether two finishing steps ever ran at once.
class OrderedStartSource : public LayerSource {
 public:
  explicit OrderedStartSource(std::int64_t failing_start) : failing_start_(failing_start) {}
  LayerFormat Prepare(const std::vector<OutputFrame>&) override {
    LayerFormat format;
    format.width = format.height = kSide;
    return format;
  }
  std::shared_ptr<const HostWorld> Layer(const OutputFrame& frame, PixelDepth depth) override {
    return StartLayer(frame, depth)();
  }
  FinishLayer StartLayer(const OutputFrame& frame, PixelDepth depth) override {
    if (starting_.exchange(true)) overlapping_starts_ = true;
    {
      std::lock_guard lock(mutex_);
      started.push_back(frame.number);
    }
    starting_ = false;
    if (frame.number == failing_start_) throw std::runtime_error("frame " + std::to_string(frame.number) + " is bad");
    return [this, depth] {
      // Until two have met, waits a little for another finishing step to come alongside: a
      // bounded wait, so a pipeline that finishes one at a time fails the check, not hangs.
      std::unique_lock lock(mutex_);
      ++finishing_;
      if (finishing_ > 1) side_by_side = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::milliseconds(200), [&] { return side_by_side; });
      --finishing_;
      return std::make_shared<HostWorld>(depth, kSide, kSide);
    };
  }
  int ParallelReads() const override { return 4; }
  std::vector<std::string> Files(const std::vector<OutputFrame>&) const override { return {}; }

  bool overlapping_starts() const { return overlapping_starts_; }
  std::vector<std::int64_t> started;
  bool side_by_side = false;

 private:
  const std::int64_t failing_start_;
  std::atomic<bool> starting_{false};
  std::atomic<bool> overlapping_starts_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int finishing_ = 0;
};

// What a pipeline run gave: its totals, or the message of its failure. The message is taken on
// the pipeline's thread: an exception handed across threads would be freed by one while the other
// reads it, as far as the thread sanitizer can tell through the uninstrumented C++ library.
struct PipelineOutcome {
  PipelineTotals totals;
  std::string error;
};

// Runs the pipeline on a thread of its own; a pipeline that waits forever cannot be stopped from
// here, so the test reports it and ends the process rather than hang until ctest's time limit.
PipelineOutcome RunOrGiveUp(const std::vector<OutputFrame>& frames, LayerSource& source, const RenderStage& render,
                            FrameSink& sink, const PipelineLimits& limits) {
  // The promise is the thread's own: it may still be finishing set_value when this returns.
  const auto done = std::make_shared<std::promise<PipelineOutcome>>();
  std::future<PipelineOutcome> outcome = done->get_future();
  std::thread([&, done] {
    PipelineOutcome result;
    try {
      result.totals = RunPipeline(frames, source, PixelDepth::k8, render, sink, limits, nullptr);
    } catch (const std::exception& error) {
      result.error = error.what();
    }
    done->set_value(std::move(result));
  }).detach();
  if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the pipeline did not finish within 30 s: it waits forever\n");
    std::_Exit(1);
  }
  return outcome.get();
}

// Reads start in plan order and one at a time whatever the number of readers, finish several at
// once, and a start that fails stops the render after the frames before it (its turn still ends,
// so the readers after it do not wait forever).
TEST(RenderPipelineTest, ReadsStartInPlanOrderOneAtATimeAndFinishSideBySide) {
  constexpr int kFrames = 24;
  struct Case {
    std::int64_t failing_start;  // -1: none
  };
  for (const Case c : {Case{-1}, Case{5}}) {
    SCOPED_TRACE("failing start " + std::to_string(c.failing_start));
    OrderedStartSource source(c.failing_start);
    InOrderSink sink;
    std::vector<OutputFrame> frames;
    for (int n = 0; n < kFrames; ++n) frames.push_back(OutputFrame{n, n * 1000, "out.mov", n + 1});
    const RenderStage render = [](const OutputFrame&, const HostWorld& layer, HostWorld& out) {
      if (out.width() == 0) out = HostWorld(layer.depth(), layer.width(), layer.height());
    };
    PipelineLimits limits;
    limits.read_ahead = 4;
    limits.parallel_writes = 1;
    const std::string error = RunOrGiveUp(frames, source, render, sink, limits).error;
    EXPECT_FALSE(source.overlapping_starts());
    std::vector<std::int64_t> in_plan_order(source.started.size());
    for (std::size_t i = 0; i < in_plan_order.size(); ++i) in_plan_order[i] = static_cast<std::int64_t>(i);
    EXPECT_EQ(source.started, in_plan_order);
    if (c.failing_start < 0) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(source.started.size(), static_cast<std::size_t>(kFrames));
      EXPECT_EQ(sink.written.size(), static_cast<std::size_t>(kFrames));
      EXPECT_TRUE(source.side_by_side) << "the finishing steps ran one at a time";
    } else {
      EXPECT_EQ(error, "frame 5 is bad");
      EXPECT_EQ(sink.written, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    }
  }
}

// Two renders and one writer: while the first frame's layer is late, the other render must not
// take every output world for later frames (which the writer holds until the first frame has
// rendered), or the first frame waits for a world forever.
TEST(RenderPipelineTest, ALateFirstFrameStillGetsAWorldWithOneWriterAndTwoRenders) {
  LateFirstLayer late;
  LateFirstFrameSource source(late);
  InOrderSink sink;
  std::vector<OutputFrame> frames;
  for (int n = 0; n < 8; ++n) frames.push_back(OutputFrame{n, n * 1000, "out.mov", n + 1});
  const RenderStage render = [&](const OutputFrame& frame, const HostWorld& layer, HostWorld& out) {
    if (out.width() == 0) out = HostWorld(layer.depth(), layer.width(), layer.height());
    if (frame.number == 3) {
      std::lock_guard lock(late.mutex);
      late.third_rendered = true;
      late.changed.notify_all();
    }
  };
  PipelineLimits limits;
  limits.read_ahead = 4;
  limits.parallel_writes = 1;
  limits.parallel_renders = 2;
  const PipelineOutcome outcome = RunOrGiveUp(frames, source, render, sink, limits);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.totals.frames_written, 8);
  EXPECT_EQ(sink.written, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace lumivane::test
