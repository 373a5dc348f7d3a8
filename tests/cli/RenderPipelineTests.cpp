// The render pipeline's ordering between its stages, with a source and a sink held in memory, so
// that one frame can be made late on purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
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
  // A pipeline that waits forever cannot be stopped from here: the test reports it and ends the
  // process rather than hang until ctest's own time limit.
  std::promise<PipelineTotals> done;
  std::future<PipelineTotals> totals = done.get_future();
  std::thread([&] {
    try {
      done.set_value(RunPipeline(frames, source, PixelDepth::k8, render, sink, limits, nullptr));
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  }).detach();
  if (totals.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the pipeline did not finish within 30 s: it waits forever\n");
    std::_Exit(1);
  }
  EXPECT_EQ(totals.get().frames_written, 8);
  EXPECT_EQ(sink.written, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace lumivane::test
