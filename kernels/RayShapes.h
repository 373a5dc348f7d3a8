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
    const float u_x = dx * g.u_dx;
    const float u_y = dy * g.u_dy;
    const float u = u_x + u_y;
    const float v_x = dx * g.v_dx;
    const float v_y = dy * g.v_dy;
    const float v = v_x + v_y;
    const float abs_u = std::fabs(u);
    const float abs_v = std::fabs(v);
    // Written out rather than fmaxf: a NaN |u| must stay NaN.
    const float m = abs_v > abs_u ? abs_v : abs_u;
    const float divisor = m + softness;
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
    const float xx = dx * dx;
    const float yy = dy * dy;
    const float q = xx + yy;
    const double m = g.sqrt(static_cast<double>(q));
    const double divisor = m + static_cast<double>(softness);
    const double f = static_cast<double>(radius) / divisor;
    return static_cast<float>(f);
  }
};

}  // namespace lumivane
