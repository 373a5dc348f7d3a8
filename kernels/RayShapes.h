// The two ray shapes: the shape distance of an offset from the centre and the warp factor
// radius / (distance + softness) it gives.
#pragma once

#include <cmath>

#include "host/interface/HostInterface.h"
#include "kernels/ShutterSweep.h"

namespace lumivane {

// Square: the larger of the two rotated coordinates, all in single precision.
struct SquareShape {
  struct Geometry {
    float u_dx;
    float v_dx;
    float u_dy;
    float v_dy;
  };

  // Each rotation entry moves on its own across the shutter interval.
  struct Motion {
    ShutterSweep u_dx;
    ShutterSweep v_dx;
    ShutterSweep u_dy;
    ShutterSweep v_dy;

    Geometry At(float t) const { return {u_dx.At(t), v_dx.At(t), u_dy.At(t), v_dy.At(t)}; }
  };

  template <class Params>
  static Geometry AtShutterOpen(const Params& p) {
    return {p.u_dx, p.v_dx, p.u_dy, p.v_dy};
  }

  template <class Params>
  static Motion AcrossShutter(const Params& p) {
    return {ShutterSweep::Between(p.u_dx, p.end_u_dx), ShutterSweep::Between(p.v_dx, p.end_v_dx),
            ShutterSweep::Between(p.u_dy, p.end_u_dy), ShutterSweep::Between(p.v_dy, p.end_v_dy)};
  }

  static float WarpFactor(const Geometry& g, float dx, float dy, const float& radius, const float& softness) {
    float const u_x = dx * g.u_dx;
    float const u_y = dy * g.u_dy;
    float const u = u_x + u_y;
    float const v_x = dx * g.v_dx;
    float const v_y = dy * g.v_dy;
    float const v = v_x + v_y;
    float const abs_u = std::fabs(u);
    float const abs_v = std::fabs(v);
    // Written out rather than fmaxf: a NaN |u| must stay NaN.
    float const m = abs_v > abs_u ? abs_v : abs_u;
    float const divisor = m + softness;
    return radius / divisor;
  }
};

// Round: the host's double-precision square root of a single-precision squared distance, and the
// quotient in double precision, rounded once to single.
struct RoundShape {
  using SqrtFunc = double (*)(double);

  struct Geometry {
    SqrtFunc sqrt;
  };

  // Nothing of the round shape moves but the centre, radius and softness.
  struct Motion {
    SqrtFunc sqrt;

    Geometry At(float) const { return {sqrt}; }
  };

  template <class Params>
  static Geometry AtShutterOpen(const Params& p) {
    return {p.in_data->utils->ansi.sqrt};
  }

  template <class Params>
  static Motion AcrossShutter(const Params& p) {
    return {p.in_data->utils->ansi.sqrt};
  }

  static float WarpFactor(const Geometry& g, float dx, float dy, const float& radius, const float& softness) {
    float const xx = dx * dx;
    float const yy = dy * dy;
    float const q = xx + yy;
    double const m = g.sqrt(static_cast<double>(q));
    double const divisor = m + static_cast<double>(softness);
    double const f = static_cast<double>(radius) / divisor;
    return static_cast<float>(f);
  }
};

}  // namespace lumivane
