/*
 * Turns movement during the open shutter into a sub-sample count, working on squared lengths so
 * that one square root at the end is enough.
 */
#include "render/MotionBlurPlan.h"

namespace lumivane {

float SquaredTravel(float center_dx, float center_dy, bool square, double start_direction, double end_direction) {
  const float dx2 = center_dx * center_dx;
  const float dy2 = center_dy * center_dy;
  float m = dx2 + dy2;
  if (square) {
    const double turn = end_direction - start_direction;
    const double turn2 = turn * turn;
    const float t = static_cast<float>(turn2 * 0.01);
    if (t > m) m = t;
  }
  return m;
}

A_long BlurSampleCount(float squared_travel, double (*sqrt)(double)) {
  const float m = squared_travel * 0.71f;
  // At 1681 the root is 41, which gives 42, so the cap joins the formula without a jump.
  if (m > 1681.0f) return kMaxBlurSamples;
  const float s = static_cast<float>(sqrt(static_cast<double>(m)));
  if (!(s >= 1.0f)) return 1;
  return static_cast<A_long>(s) + 1;
}

}  // namespace lumivane
