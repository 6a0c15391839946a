// Seam feathering between two overlapping pieces: the geometry that finds
// where the upper piece's outline crosses the lower one's and the fades that
// soften the upper piece's working-raster alpha along that seam. The entry
// point is TPiece::BlendWith; these are its parts.
#pragma once

#include <cstdint>

#include "geometry/DoublePoint.h"
#include "geometry/DoubleQuad.h"
#include "geometry/IntPoint.h"

namespace vl {

class TRaster;

// Where the edges of two quadrilaterals a and b cross.
struct SeamCrossings {
    // Each pair of edges crosses at most once.
    static constexpr int kMaxPoints = 16;

    DoublePoint points[kMaxPoints];
    int count = 0;
    // With exactly two crossings: both lie on one edge of a (a corner of b
    // reaches into a) ...
    bool bInA = false;
    // ... or both lie on one edge of b (a corner of a reaches into b).
    bool aInB = false;
};

// The crossings of every edge of b (corner i to i + 1, wrapping) with every
// edge of a, in that order.
SeamCrossings SeamPoints(const DoubleQuad& a, const DoubleQuad& b);

// The last corner of x that lies strictly inside y; false when none does.
bool InsideCorner(const DoubleQuad& x, const DoubleQuad& y, DoublePoint& corner);

// Fades the alpha of working (four bytes per pixel) across the seam from e1
// to e2 (canvas coordinates), clearing it on the side of farPoint beyond a
// ramp of the given width. Equal end points leave the raster as it is.
void FadeAlongSeam(TRaster& working, IntPoint e1, IntPoint e2, DoublePoint farPoint, int32_t width);

}  // namespace vl
