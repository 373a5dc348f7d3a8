// Test doubles for the ray kernels: a scripted sampler that records every call, a host whose sqrt is
// std::sqrt (or a chosen function), and a record with neutral geometry to start each case from.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "host/interface/HostInterface.h"
#include "kernels/RayKernelParams.h"
#include "kernels/RayKernels.h"

namespace lumivane::test {

// Returns scripted pixels and codes: call i gets replies[i] (the last reply once they run out) and
// codes[i] (0 once they run out). Records each call's position, block and what the pixel held on entry.
template <class Pixel>
struct RecordingSampler {
  struct Call {
    PF_Fixed x;
    PF_Fixed y;
    const PF_SampPB* params;
    Pixel on_entry;
  };

  std::vector<Pixel> replies;
  std::vector<PF_Err> codes;
  std::vector<Call> calls;

  static PF_Err Sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* dst) {
    auto& self = *static_cast<RecordingSampler*>(effect_ref);
    std::size_t const i = self.calls.size();
    self.calls.push_back({x, y, params, *dst});
    if (!self.replies.empty()) {
      *dst = self.replies[i < self.replies.size() ? i : self.replies.size() - 1];
    }
    return i < self.codes.size() ? self.codes[i] : PF_Err_NONE;
  }
};

inline double StdSqrt(double v) { return std::sqrt(v); }

struct FakeHost {
  explicit FakeHost(double (*sqrt_fn)(double) = &StdSqrt) {
    utils.ansi.sqrt = sqrt_fn;
    in_data.utils = &utils;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  PF_UtilCallbacks utils{};
  PF_InData in_data{};
};

enum class Family { kRound, kSquare, kRoundBlur, kSquareBlur };

inline const char* NameOf(Family family) {
  switch (family) {
    case Family::kRound:
      return "round";
    case Family::kSquare:
      return "square";
    case Family::kRoundBlur:
      return "round blur";
    case Family::kSquareBlur:
      return "square blur";
  }
  return "?";
}

template <class Depth>
typename Depth::IteratePixelFunc KernelOf(Family family) {
  using Functions = typename Depth::IteratePixelFunc[4];
  if constexpr (std::is_same_v<Depth, Depth8>) {
    static constexpr Functions kernels = {RoundRays8, SquareRays8, RoundRaysBlur8, SquareRaysBlur8};
    return kernels[static_cast<int>(family)];
  } else if constexpr (std::is_same_v<Depth, Depth16>) {
    static constexpr Functions kernels = {RoundRays16, SquareRays16, RoundRaysBlur16, SquareRaysBlur16};
    return kernels[static_cast<int>(family)];
  } else {
    static constexpr Functions kernels = {RoundRaysFloat, SquareRaysFloat, RoundRaysBlurFloat, SquareRaysBlurFloat};
    return kernels[static_cast<int>(family)];
  }
}

// One kernel call against a fake host. The record starts neutral: unit scales (one layer unit is one
// pixel, 65536 fixed units), centre at the origin, radius = softness = intensity = 1, identity
// rotation, end values equal to start values, two blur sub-samples, limit at full scale, colour from
// the source.
template <class Depth>
struct KernelCall {
  using Pixel = typename Depth::Pixel;

  explicit KernelCall(double (*sqrt_fn)(double) = &StdSqrt) : host(sqrt_fn) {
    record.color_from_source = 1;
    record.blur_samples = 2;
    record.blur_step = 0.5f;
    record.brighten_limit = Depth::kMaxFloat;
    record.px_to_layer_x = 1.0f;
    record.px_to_layer_y = 1.0f;
    record.layer_to_fixed_x = 65536.0f;
    record.layer_to_fixed_y = 65536.0f;
    record.radius = record.end_radius = 1.0f;
    record.intensity = record.end_intensity = 1.0f;
    record.softness = record.end_softness = 1.0f;
    record.u_dx = record.end_u_dx = 1.0f;
    record.v_dy = record.end_v_dy = 1.0f;
    record.effect_ref = &sampler;
    record.sampling.x_radius = 0x12345;
    record.in_data = &host.in_data;
    record.sample_fn = &RecordingSampler<Pixel>::Sample;
  }
  KernelCall(const KernelCall&) = delete;
  KernelCall& operator=(const KernelCall&) = delete;

  // Start and end values of the moving quantities set together.
  void SetStill(float center_x, float center_y, float radius, float softness, float intensity) {
    record.center_x = record.end_center_x = center_x;
    record.center_y = record.end_center_y = center_y;
    record.radius = record.end_radius = radius;
    record.softness = record.end_softness = softness;
    record.intensity = record.end_intensity = intensity;
  }

  void SetRotation(float u_dx, float v_dx, float u_dy, float v_dy) {
    record.u_dx = record.end_u_dx = u_dx;
    record.v_dx = record.end_v_dx = v_dx;
    record.u_dy = record.end_u_dy = u_dy;
    record.v_dy = record.end_v_dy = v_dy;
  }

  PF_Err Run(Family family, A_long x, A_long y) {
    sampler.calls.clear();
    return KernelOf<Depth>(family)(&record, x, y, nullptr, &out);
  }

  FakeHost host;
  RecordingSampler<Pixel> sampler;
  RayKernelParams<Depth> record{};
  Pixel out{};
};

template <class Pixel>
void ExpectPixelEq(const Pixel& expected, const Pixel& actual) {
  EXPECT_EQ(expected.alpha, actual.alpha) << "alpha";
  EXPECT_EQ(expected.red, actual.red) << "red";
  EXPECT_EQ(expected.green, actual.green) << "green";
  EXPECT_EQ(expected.blue, actual.blue) << "blue";
}

inline constexpr Family kSingleFamilies[] = {Family::kRound, Family::kSquare};
inline constexpr Family kBlurFamilies[] = {Family::kRoundBlur, Family::kSquareBlur};
inline constexpr Family kAllFamilies[] = {Family::kRound, Family::kSquare, Family::kRoundBlur, Family::kSquareBlur};

}  // namespace lumivane::test
