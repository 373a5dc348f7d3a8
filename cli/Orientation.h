// The EXIF orientation of a picture (the `Orientation` attribute, 1 to 8): how the stored raster
// must be turned and mirrored to stand upright. Phone photos are stored sideways and tagged 6 or 8.
#pragma once

namespace lumivane::cli {

inline constexpr int kUprightOrientation = 1;

// Orientations 1 to 8; any other value (a damaged tag) is taken as upright.
int ValidOrientation(int orientation);

// Orientations 5 to 8 turn the picture a quarter turn: the upright width is the stored height.
constexpr bool SwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

struct RasterPosition {
  int x = 0;
  int y = 0;
};

// Where the stored pixel (x, y) of a `width` x `height` raster lands in the upright picture.
RasterPosition UprightPosition(int orientation, int x, int y, int width, int height);

}  // namespace lumivane::cli
