// One effect instance rendering several frames at once on several threads, each frame's pixels
// themselves spread over the host's pool, against the same frames rendered one after another on
// one thread. Any state shared between commands, or between the pixels of a frame, shows up as a
// difference here and as a report under the thread sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/MainEntry.h"
#include "params/ParamIndex.h"
#include "standalone/Host.h"
#include "tests/reliability/ReliabilityWorlds.h"

namespace lumivane::test {
using namespace standalone;
namespace {

struct FrameCase {
  PixelDepth depth;
  A_long frame;
  RenderPath path;
};

std::string Describe(const FrameCase& c) {
  return "depth " + std::to_string(static_cast<int>(c.depth)) + ", frame " + std::to_string(c.frame) +
         (c.path == RenderPath::kSmart ? ", smart" : ", legacy");
}

class ConcurrentRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host_.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host_.ParamsSetup(), PF_Err_NONE);
    // Half a frame of shutter with a moving centre and a turning square: blurred kernels, many
    // sub-samples, different work for every frame.
    host_.settings().shutter_angle = 0x8000;
    host_.settings().shutter_phase = -0x4000;
    const double frame_seconds = static_cast<double>(host_.settings().time_step) / host_.settings().time_scale;
    auto& params = host_.params();
    ParamValue square;
    square.integer = kShapeSquare;
    params.SetValue(kParamShape, square);
    ParamValue screen;
    screen.integer = kTransferScreen;
    params.SetValue(kParamTransferMode, screen);
    for (int key = 0; key < 2; ++key) {
      ParamValue center;
      center.x = (8 + 30 * key) << 16;
      center.y = (40 - 25 * key) << 16;
      params.AddKeyframe(kParamCenter, key * 8 * frame_seconds, center);
      ParamValue direction;
      direction.fixed = (90 * key) << 16;
      params.AddKeyframe(kParamDirection, key * 8 * frame_seconds, direction);
      ParamValue radius;
      radius.fixed = (40 + 200 * key) << 16;
      params.AddKeyframe(kParamRadius, key * 8 * frame_seconds, radius);
    }
    for (PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
      layers_.push_back(PatternLayer(depth, 53, 41));
    }
  }

  const HostWorld& LayerOf(PixelDepth depth) const {
    return layers_[depth == PixelDepth::k8 ? 0 : depth == PixelDepth::k16 ? 1 : 2];
  }

  PF_Err Render(const FrameCase& c, HostWorld* out) {
    FrameRequest request;
    request.layer = &LayerOf(c.depth);
    request.time = c.frame * host_.settings().time_step;
    request.path = c.path;
    return host_.RenderFrame(request, out);
  }

  std::vector<FrameCase> Cases() const {
    std::vector<FrameCase> cases;
    for (A_long frame : {0, 3, 5, 8}) {
      for (PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
        for (RenderPath path : {RenderPath::kSmart, RenderPath::kLegacy}) cases.push_back({depth, frame, path});
      }
    }
    return cases;
  }

  Host host_{&MainEntry};
  std::vector<HostWorld> layers_;
};

TEST_F(ConcurrentRenderTest, FramesRenderedAtOnceMatchSerialFrames) {
  const std::vector<FrameCase> cases = Cases();

  // Reference: one frame at a time, every pixel on the calling thread.
  host_.settings().threads = 1;
  std::vector<HostWorld> serial(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(Render(cases[i], &serial[i]), PF_Err_NONE) << Describe(cases[i]);
    ASSERT_FALSE(AllBytesZero(serial[i])) << "nothing rendered: " << Describe(cases[i]);
  }

  // All frames at once, one std::thread each, and every frame's pixels on the host's pool. The
  // threads start in the reverse order of the reference, so neighbours differ in time and depth.
  host_.settings().threads = 4;
  std::vector<HostWorld> concurrent(cases.size());
  std::vector<PF_Err> results(cases.size(), -1);
  std::vector<std::thread> threads;
  for (std::size_t n = cases.size(); n-- > 0;) {
    threads.emplace_back([&, n] { results[n] = Render(cases[n], &concurrent[n]); });
  }
  for (std::thread& thread : threads) thread.join();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i], PF_Err_NONE) << Describe(cases[i]);
    EXPECT_TRUE(SameWorldBytes(serial[i], concurrent[i])) << Describe(cases[i]);
  }
  const HostCounters counters = host_.counters();
  EXPECT_EQ(counters.param_checkouts, counters.param_checkins);
  EXPECT_EQ(counters.suites_held, 0);
  EXPECT_EQ(counters.layer_checkouts_held, 0);
}

TEST_F(ConcurrentRenderTest, OneFrameOnManyThreadsMatchesOneThread) {
  for (const FrameCase& c : Cases()) {
    if (c.frame != 5) continue;
    host_.settings().threads = 1;
    HostWorld serial;
    ASSERT_EQ(Render(c, &serial), PF_Err_NONE) << Describe(c);
    host_.settings().threads = 7;
    HostWorld parallel;
    ASSERT_EQ(Render(c, &parallel), PF_Err_NONE) << Describe(c);
    EXPECT_TRUE(SameWorldBytes(serial, parallel)) << Describe(c);
  }
}

}  // namespace
}  // namespace lumivane::test
