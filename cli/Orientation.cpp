#include "cli/Orientation.h"

namespace lumivane::cli {

int ValidOrientation(int orientation) {
  return orientation >= 1 && orientation <= 8 ? orientation : kUprightOrientation;
}

RasterPosition UprightPosition(int orientation, int x, int y, int width, int height) {
  // The tag names where the stored first row and first column belong in the upright picture.
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};  // mirrored left to right
    case 3:
      return {width - 1 - x, height - 1 - y};  // half a turn
    case 4:
      return {x, height - 1 - y};  // mirrored top to bottom
    case 5:
      return {y, x};  // mirrored across the main diagonal
    case 6:
      return {height - 1 - y, x};  // a quarter turn clockwise
    case 7:
      return {height - 1 - y, width - 1 - x};  // mirrored across the other diagonal
    case 8:
      return {y, width - 1 - x};  // a quarter turn anticlockwise
    default:
      return {x, y};
  }
}

}  // namespace lumivane::cli
