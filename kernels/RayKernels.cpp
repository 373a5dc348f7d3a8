// The twelve kernels: the two family templates instantiated per depth and shape.
#include "kernels/RayKernels.h"

#include <type_traits>

#include "kernels/RayShapes.h"
#include "kernels/RaysBlurKernel.h"
#include "kernels/RaysKernel.h"

namespace lumivane {
namespace {

// The cast checks nothing, so Depth must match the record behind the pointer: the record opens
// with a Pixel of that depth, and a wrong one would shift the offset of the fields after it. The
// reference is to the frame's own record, which has to outlive the iteration.
template <class Depth>
const RayKernelParams<Depth>& RecordOf(void* refcon) {
  return *static_cast<const RayKernelParams<Depth>*>(refcon);
}

}  // namespace

// With dx = 3, dy = 4, radius 10 and softness 5, the round distance is 5 and the warp factor 10 /
// (5 + 5) = 1, so the pixel samples its own position.
PF_Err RoundRays8(void* refcon, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) {
  return RaysPixel<Depth8, RoundShape>(RecordOf<Depth8>(refcon), x, y, out);
}
PF_Err RoundRays16(void* refcon, A_long x, A_long y, PF_Pixel16*, PF_Pixel16* out) {
  return RaysPixel<Depth16, RoundShape>(RecordOf<Depth16>(refcon), x, y, out);
}
PF_Err RoundRaysFloat(void* refcon, A_long x, A_long y, PF_PixelFloat*, PF_PixelFloat* out) {
  return RaysPixel<DepthFloat, RoundShape>(RecordOf<DepthFloat>(refcon), x, y, out);
}
// For the same numbers with an unrotated square, the distance is the larger coordinate, 4, and the
// factor 10 / 9, so the sample lies slightly farther out than the pixel.
PF_Err SquareRays8(void* refcon, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) {
  return RaysPixel<Depth8, SquareShape>(RecordOf<Depth8>(refcon), x, y, out);
}
PF_Err SquareRays16(void* refcon, A_long x, A_long y, PF_Pixel16*, PF_Pixel16* out) {
  return RaysPixel<Depth16, SquareShape>(RecordOf<Depth16>(refcon), x, y, out);
}
PF_Err SquareRaysFloat(void* refcon, A_long x, A_long y, PF_PixelFloat*, PF_PixelFloat* out) {
  return RaysPixel<DepthFloat, SquareShape>(RecordOf<DepthFloat>(refcon), x, y, out);
}

// With blur_samples = 4 the step is 0.25 and the moments are 0, 0.25, 0.5 and 0.75; the
// shutter-close moment itself is not sampled. Because sampler codes are combined by or, test the
// result against PF_Err_NONE, not against one particular code.
PF_Err RoundRaysBlur8(void* refcon, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) {
  return RaysBlurPixel<Depth8, RoundShape>(RecordOf<Depth8>(refcon), x, y, out);
}
PF_Err RoundRaysBlur16(void* refcon, A_long x, A_long y, PF_Pixel16*, PF_Pixel16* out) {
  return RaysBlurPixel<Depth16, RoundShape>(RecordOf<Depth16>(refcon), x, y, out);
}
PF_Err RoundRaysBlurFloat(void* refcon, A_long x, A_long y, PF_PixelFloat*, PF_PixelFloat* out) {
  return RaysBlurPixel<DepthFloat, RoundShape>(RecordOf<DepthFloat>(refcon), x, y, out);
}
PF_Err SquareRaysBlur8(void* refcon, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) {
  return RaysBlurPixel<Depth8, SquareShape>(RecordOf<Depth8>(refcon), x, y, out);
}
PF_Err SquareRaysBlur16(void* refcon, A_long x, A_long y, PF_Pixel16*, PF_Pixel16* out) {
  return RaysBlurPixel<Depth16, SquareShape>(RecordOf<Depth16>(refcon), x, y, out);
}
PF_Err SquareRaysBlurFloat(void* refcon, A_long x, A_long y, PF_PixelFloat*, PF_PixelFloat* out) {
  return RaysBlurPixel<DepthFloat, SquareShape>(RecordOf<DepthFloat>(refcon), x, y, out);
}

// The iterators call the kernels through these pointer types.
static_assert(std::is_same_v<decltype(&RoundRays8), PF_IteratePixel8Func>);
static_assert(std::is_same_v<decltype(&RoundRays16), PF_IteratePixel16Func>);
static_assert(std::is_same_v<decltype(&RoundRaysFloat), PF_IteratePixelFloatFunc>);

}  // namespace lumivane
