// An independent reference of the ray effect, pixel by pixel, for the tests of whole frames: the
// ray rules written out step by step in their stated precision and order, sharing no code with the
// kernels or the frame renderer. Layers are at full resolution with square pixels, the centre in
// layer pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "host/interface/HostInterface.h"

namespace lumivane::test {

// A depth's channel rules: clamped to 0..max and truncated (float: as computed); the colour-sum
// term of the blurred rays; the brightening factor.
template <class Pixel>
struct ReferenceChannel;
template <class ChannelType, int kFullScale>
struct IntegerReferenceChannel {
  static constexpr float kMax = static_cast<float>(kFullScale);
  static ChannelType Channel(float v) {
    return !(v > 0) ? 0 : v >= kMax ? static_cast<ChannelType>(kFullScale) : static_cast<ChannelType>(v);
  }
  static float Term(ChannelType c, ChannelType a) { return static_cast<float>(std::uint32_t(c) * std::uint32_t(a)); }
  static float Brighten(float a) { return a / kMax; }
};
template <>
struct ReferenceChannel<PF_Pixel8> : IntegerReferenceChannel<A_u_char, 255> {};
template <>
struct ReferenceChannel<PF_Pixel16> : IntegerReferenceChannel<A_u_short, 32768> {};
template <>
struct ReferenceChannel<PF_PixelFloat> {
  static constexpr float kMax = 1.0f;
  static float Channel(float v) { return v; }
  static float Term(float c, float a) { return c * a; }
  static float Brighten(float a) { return a; }
};

// The controls that shape the rays at one shutter time, in panel units.
struct RayControls {
  double radius = 100;     // percent
  double softness = 50;    // percent
  double intensity = 100;  // percent
  double center_x = 0;     // layer pixels
  double center_y = 0;
  double direction = 0;  // degrees
  bool square = false;
};

// The rays' geometry at one shutter time.
struct RayGeometry {
  float cx, cy, radius, intensity, softness;
  float u_dx, v_dx, u_dy, v_dy;
  bool square;
};

// The radius a thirty-second of the layer's diagonal per 100%, the softness relative to the radius,
// the rotation from the direction (clockwise).
inline RayGeometry RayGeometryOf(const RayControls& c, double layer_width, double layer_height) {
  const double diagonal = std::sqrt(layer_height * layer_height + layer_width * layer_width);
  RayGeometry g{};
  g.cx = static_cast<float>(c.center_x);
  g.cy = static_cast<float>(c.center_y);
  g.radius = static_cast<float>(diagonal * ((c.radius * 0.01) * 0.03125));
  g.softness = static_cast<float>(static_cast<double>(g.radius) * (c.softness * 0.01) + 1e-5);
  g.intensity = static_cast<float>(c.intensity * 0.01);
  const double angle = c.direction * -0.017453292519943295;
  const float cosine = static_cast<float>(std::cos(angle));
  const float sine = static_cast<float>(std::sin(angle));
  g.u_dx = cosine;
  g.v_dx = sine;
  g.u_dy = -sine;
  g.v_dy = cosine;
  g.square = c.square;
  return g;
}

// The warp factor at the offset (dx, dy) from the centre: radius / (distance + softness), the
// square's distance the larger of the two rotated coordinates, the round one in double precision.
inline float RayWarp(const RayGeometry& g, float dx, float dy) {
  if (g.square) {
    const float ux = dx * g.u_dx;
    const float uy = dy * g.u_dy;
    const float u = ux + uy;
    const float vx = dx * g.v_dx;
    const float vy = dy * g.v_dy;
    const float v = vx + vy;
    const float m = std::fabs(v) > std::fabs(u) ? std::fabs(v) : std::fabs(u);
    const float denominator = m + g.softness;
    return g.radius / denominator;
  }
  const float xx = dx * dx;
  const float yy = dy * dy;
  const float q = xx + yy;
  const double m = std::sqrt(static_cast<double>(q));
  return static_cast<float>(static_cast<double>(g.radius) / (m + static_cast<double>(g.softness)));
}

// Where output pixel (x, y) samples the layer: the nearest layer pixel of the warped position (the
// 16.16 sample position rounded), and the warp factor.
struct RayLookup {
  std::int64_t px, py;
  float f;
};

inline RayLookup RayLookupOf(const RayGeometry& g, A_long x, A_long y) {
  const auto sample_position = [](float v) {
    return (v >= -0x1p31f && v < 0x1p31f) ? static_cast<std::int32_t>(v) : INT32_MIN;
  };
  const float dx = static_cast<float>(x) * 1.0f - g.cx;
  const float dy = static_cast<float>(y) * 1.0f - g.cy;
  const float f = RayWarp(g, dx, dy);
  const float fx = f * dx;
  const float fy = f * dy;
  const float lx = fx + g.cx;
  const float ly = fy + g.cy;
  const std::int64_t sx = sample_position(lx * 65536.0f);
  const std::int64_t sy = sample_position(ly * 65536.0f);
  return RayLookup{(sx + 0x8000) >> 16, (sy + 0x8000) >> 16, f};
}

// The number of sub-samples when the centre moves by (dx, dy) output pixels and the rays do not
// turn: floor(sqrt(0.71 * travel^2)) + 1, 42 beyond 48.66 px, 1 (no blur) below 1.
inline int RayBlurSamples(float dx, float dy) {
  const float m = (dx * dx + dy * dy) * 0.71f;
  if (m > 1681.0f) return 42;
  const float root = static_cast<float>(std::sqrt(static_cast<double>(m)));
  return root >= 1.0f ? static_cast<int>(root) + 1 : 1;
}

// Output pixel (x, y) of the rays of a uniform layer `p`, colour from the source, brightening
// allowed: with one sample from the geometry g0; with n >= 2 the mean of n sub-samples from g0 to g1.
template <class Pixel>
Pixel RayOfUniformLayer(const RayGeometry& g0, const RayGeometry& g1, int n, const Pixel& p, A_long x, A_long y) {
  using R = ReferenceChannel<Pixel>;
  const float px = static_cast<float>(x);
  const float py = static_cast<float>(y);
  if (n < 2) {
    const float f = RayWarp(g0, px - g0.cx, py - g0.cy);
    const float a = (static_cast<float>(p.alpha) * f) * g0.intensity;
    Pixel out = p;
    if (a > R::kMax) {
      const float k = R::Brighten(a);
      out.red = R::Channel(static_cast<float>(p.red) * k);
      out.green = R::Channel(static_cast<float>(p.green) * k);
      out.blue = R::Channel(static_cast<float>(p.blue) * k);
    }
    out.alpha = R::Channel(a);
    return out;
  }
  const float step = 1.0f / static_cast<float>(n);
  const auto lerp = [](float from, float to, float t) { return (to - from) * t + from; };
  float t = 0, S = 0, T = 0, sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < n; ++i) {
    RayGeometry g = g0;
    g.cx = lerp(g0.cx, g1.cx, t);
    g.cy = lerp(g0.cy, g1.cy, t);
    g.radius = lerp(g0.radius, g1.radius, t);
    g.intensity = lerp(g0.intensity, g1.intensity, t);
    g.softness = lerp(g0.softness, g1.softness, t);
    if (g0.square) {
      g.u_dx = lerp(g0.u_dx, g1.u_dx, t);
      g.v_dx = lerp(g0.v_dx, g1.v_dx, t);
      g.u_dy = lerp(g0.u_dy, g1.u_dy, t);
      g.v_dy = lerp(g0.v_dy, g1.v_dy, t);
    }
    const float f = RayWarp(g, px - g.cx, py - g.cy);
    const float weight = g.intensity * f;
    T += static_cast<float>(p.alpha);
    S += static_cast<float>(p.alpha) * weight;
    sr += R::Term(p.red, p.alpha);
    sg += R::Term(p.green, p.alpha);
    sb += R::Term(p.blue, p.alpha);
    t = t + step;
  }
  const float A = S * step;
  float gain = 1.0f / T;
  if (A > R::kMax) gain = gain * R::Brighten(A);
  return Pixel{R::Channel(A), R::Channel(gain * sr), R::Channel(gain * sg), R::Channel(gain * sb)};
}

// The host's Add of straight pixels (plus-lighter), integer channels quantised by rounding half up.
template <class Pixel>
Pixel ReferenceAdd(const Pixel& src, const Pixel& dst) {
  using R = ReferenceChannel<Pixel>;
  auto n = [](auto c) { return static_cast<float>(c) / R::kMax; };
  auto q = [](float v) -> decltype(Pixel::alpha) {
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
      return v;
    } else {
      const float r = v * R::kMax + 0.5f;
      return !(r > 0)       ? 0
             : r >= R::kMax ? static_cast<decltype(Pixel::alpha)>(R::kMax)
                            : static_cast<decltype(Pixel::alpha)>(r);
    }
  };
  const float as = n(src.alpha), ab = n(dst.alpha);
  const float ao = std::min(1.0f, as + ab);
  // Float channels may pass full scale, and float Add keeps the sum; integer channels end at it.
  auto c = [&](auto cs, auto cb) {
    const float sum = n(cs) * as + n(cb) * ab;
    const float co = std::is_same_v<Pixel, PF_PixelFloat> ? sum : std::min(1.0f, sum);
    return ao > 0 ? co / ao : 0.0f;
  };
  return Pixel{q(ao), q(c(src.red, dst.red)), q(c(src.green, dst.green)), q(c(src.blue, dst.blue))};
}

}  // namespace lumivane::test
