// Feathering of an upper piece's working raster against a lower piece, by
// rectangles when both are plain rectangles and along the geometric seam of
// their outlines otherwise.
#pragma once

#include <cstdint>

#include "geometry/IntRect.h"

namespace vl {

class TPiece;

// Whether the pair is feathered by its rectangles alone: the feathering
// then stays inside the overlap, and each pixel's is its own.
bool FeathersByRectangles(const TPiece& upper, const TPiece& lower);

// Softens upper's working-raster alpha over width pixels where it overlaps
// lower, which lies below it. Nothing without both working rasters. A pair
// feathered by its rectangles is feathered only inside clip; along a seam
// the whole piece is.
void BlendWith(TPiece& upper, const TPiece& lower, int32_t width, const IntRect& clip = kAllRect);

}  // namespace vl
