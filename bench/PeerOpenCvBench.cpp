// The peer: the Round warp done the fastest general way with OpenCV. A float sample map computed in
// parallel, one cv::remap (bilinear, transparent outside), then the alpha scaled by the warp factor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchFrame.h"
#include "bench/BenchRegistration.h"

namespace lumivane::bench {
namespace {

// Times a frame in three passes that must run in order: ComputeMaps writes each pixel's sample
// position and alpha factor, cv::remap resamples the source through those positions, and
// ScaleAlpha multiplies the result's first channel by the factor. PeerFrame carries the buffers
// between the passes and is allocated once, before the timed loop.
int MatTypeOf(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return CV_8UC4;
    case Depth::k16:
      return CV_16UC4;
    case Depth::kFloat:
      return CV_32FC4;
  }
  return CV_8UC4;
}

struct PeerFrame {
  cv::Mat source;
  cv::Mat result;
  cv::Mat map_x;
  cv::Mat map_y;
  cv::Mat alpha_factor;  // warp factor times intensity, per pixel
};

void ComputeMaps(const RayGeometry& g, PeerFrame& frame) {
  cv::parallel_for_(cv::Range(0, frame.map_x.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      float* mx = frame.map_x.ptr<float>(y);
      float* my = frame.map_y.ptr<float>(y);
      float* af = frame.alpha_factor.ptr<float>(y);
      const float dy = static_cast<float>(y) - g.center_y;
      for (int x = 0; x < frame.map_x.cols; ++x) {
        const float dx = static_cast<float>(x) - g.center_x;
        // The sampled point nears the radius as the distance grows: with radius 100 and softness
        // 20, a pixel 180 right of the centre gets f = 100 / 200 = 0.5 and samples 90 right of it,
        // while one at 480 gets 0.2 and samples at 96. A positive softness keeps the division
        // finite at the centre itself.
        const float f = g.radius / (std::sqrt(dx * dx + dy * dy) + g.softness);
        mx[x] = g.center_x + f * dx;
        my[x] = g.center_y + f * dy;
        af[x] = f * g.intensity;
      }
    }
  });
}

template <class Channel>
void ScaleAlpha(PeerFrame& frame) {
  cv::parallel_for_(cv::Range(0, frame.result.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      Channel* px = frame.result.ptr<Channel>(y);
      const float* af = frame.alpha_factor.ptr<float>(y);
      for (int x = 0; x < frame.result.cols; ++x) {
        // Alpha is channel 0 of four. Integer channels are rounded and clamped, so an 8-bit 200
        // times 1.5 stores 255 rather than wrapping; float values pass unclamped.
        px[x * 4] = cv::saturate_cast<Channel>(static_cast<float>(px[x * 4]) * af[x]);
      }
    }
  });
}

void PeerOpenCv(benchmark::State& state, Depth depth, FrameSize size) {
  cv::setNumThreads(AllThreads());
  PeerFrame frame;
  frame.source.create(size.height, size.width, MatTypeOf(depth));
  FillPicture(depth, size.width, size.height, frame.source.data, static_cast<std::ptrdiff_t>(frame.source.step));
  frame.result.create(size.height, size.width, MatTypeOf(depth));
  frame.map_x.create(size.height, size.width, CV_32FC1);
  frame.map_y.create(size.height, size.width, CV_32FC1);
  frame.alpha_factor.create(size.height, size.width, CV_32FC1);
  const RayGeometry geometry = DefaultGeometry(size);

  for (auto _ : state) {
    // The geometry never changes between iterations, yet the maps are rebuilt in each one so that
    // their cost is part of the measured time.
    ComputeMaps(geometry, frame);
    cv::remap(frame.source, frame.result, frame.map_x, frame.map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar::all(0));
    // Channel must agree with the type MatTypeOf gave the result, because ptr<Channel>
    // reinterprets the row's bytes without converting them.
    switch (depth) {
      case Depth::k8:
        ScaleAlpha<std::uint8_t>(frame);
        break;
      case Depth::k16:
        ScaleAlpha<std::uint16_t>(frame);
        break;
      case Depth::kFloat:
        ScaleAlpha<float>(frame);
        break;
    }
    benchmark::DoNotOptimize(frame.result.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<double>(size.width) * size.height);
}

const int registered = (RegisterPerDepthAndSize("peer/opencv", PeerOpenCv), 0);

}  // namespace
}  // namespace lumivane::bench
