#include "bench/BenchFrame.h"

#include <cmath>
#include <thread>

namespace lumivane::bench {

const char* DepthName(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return "8";
    case Depth::k16:
      return "16";
    case Depth::kFloat:
      return "32";
  }
  return "?";
}

int AllThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

RayGeometry DefaultGeometry(const FrameSize& size) {
  const double w = size.width;
  const double h = size.height;
  const float radius = static_cast<float>(std::sqrt(h * h + w * w) * (1.0 * 0.03125));
  const float softness = static_cast<float>(static_cast<double>(radius) * 0.5 + 1e-5);
  return RayGeometry{static_cast<float>(w / 2), static_cast<float>(h / 2), radius, softness, 1.0f};
}

namespace {

// Picture value in [0, 1] for one channel of one pixel.
double PictureValue(int x, int y, int width, int height, int channel) {
  const double u = (x + 0.5) / width;
  const double v = (y + 0.5) / height;
  if (channel == 0) {
    // Alpha: a grid of soft discs, plus a faint wash so no region is entirely empty.
    const double gx = u * 12.0 - std::floor(u * 12.0) - 0.5;
    const double gy = v * 7.0 - std::floor(v * 7.0) - 0.5;
    const double r = std::sqrt(gx * gx + gy * gy) * 2.0;
    const double disc = r < 1.0 ? 1.0 - r * r : 0.0;
    return std::fmin(1.0, 0.1 + disc);
  }
  // Diagonal colour bands, a triangle wave per channel, a third of a period apart (cheap to make
  // for a 2160p frame, unlike a sine).
  const double t = u * 1.4 + v * 0.8 + channel / 3.0;
  return std::fabs(2.0 * (t - std::floor(t)) - 1.0);
}

template <class Channel>
void FillAs(double max, int width, int height, void* data, std::ptrdiff_t rowbytes) {
  for (int y = 0; y < height; ++y) {
    Channel* row = reinterpret_cast<Channel*>(static_cast<char*>(data) + y * rowbytes);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const double value = PictureValue(x, y, width, height, c) * max;
        row[x * 4 + c] = static_cast<Channel>(value);
      }
    }
  }
}

}  // namespace

void FillPicture(Depth depth, int width, int height, void* data, std::ptrdiff_t rowbytes) {
  switch (depth) {
    case Depth::k8:
      FillAs<std::uint8_t>(255.0, width, height, data, rowbytes);
      break;
    case Depth::k16:
      FillAs<std::uint16_t>(32768.0, width, height, data, rowbytes);
      break;
    case Depth::kFloat:
      FillAs<float>(1.0, width, height, data, rowbytes);
      break;
  }
}

}  // namespace lumivane::bench
