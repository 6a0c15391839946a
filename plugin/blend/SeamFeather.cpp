/*
 * Locates the crossings of two outlines and turns a pair of points on them into an alpha fade on
 * one raster. SeamPoints and InsideCorner are pure geometry and need both quadrilaterals in the
 * same frame. FadeAlongSeam takes canvas coordinates and moves them into the raster's own frame
 * before it changes any alpha.
 */
#include "blend/SeamFeather.h"

#include <algorithm>
#include <cmath>

#include "geometry/DoubleLine.h"
#include "raster/TRaster.h"

namespace vl {

namespace {

IntPoint ClampInto(IntPoint p, const IntRect& r) {
    return {std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom)};
}

}  // namespace

SeamCrossings SeamPoints(const DoubleQuad& a, const DoubleQuad& b) {
    SeamCrossings result;
    int onEdgeOfA[4] = {}, onEdgeOfB[4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            DoublePoint at;
            if (!DoubleLine::IntersectSegments(b[i], b[(i + 1) & 3], a[k], a[(k + 1) & 3], at)) continue;
            result.points[result.count++] = at;
            ++onEdgeOfB[i];
            ++onEdgeOfA[k];
        }
    }
    if (result.count == 2) {
        for (int k = 0; k < 4; ++k) {
            if (onEdgeOfA[k] == 2) result.bInA = true;
            if (onEdgeOfB[k] == 2) result.aInB = true;
        }
    }
    return result;
}

bool InsideCorner(const DoubleQuad& x, const DoubleQuad& y, DoublePoint& corner) {
    bool found = false;
    for (int k = 0; k < 4; ++k) {
        if (y.Contains(x[k])) {
            corner = x[k];
            found = true;
        }
    }
    return found;
}

void FadeAlongSeam(TRaster& working, IntPoint e1, IntPoint e2, DoublePoint farPoint, int32_t width) {
    if (e1 == e2) return;
    const IntRect bounds = working.GetBounds();
    e1 = ClampInto(e1, bounds) - bounds.TopLeft();
    e2 = ClampInto(e2, bounds) - bounds.TopLeft();
    farPoint -= DoublePoint(bounds.TopLeft());
    if (e2.y < e1.y) std::swap(e1, e2);

    const DoubleLine seam = DoubleLine::Through(DoublePoint(e1), DoublePoint(e2));
    // A far point or origin that lies on the seam borrows the other's side; when both lie on it,
    // clearAbove is true.
    int32_t side = seam.Side(farPoint);
    int32_t originSide = seam.Side({0, 0});
    if (side == 0) side = originSide;
    if (originSide == 0) originSide = side;
    const bool clearAbove = side == originSide;

    const double dx = e2.x - e1.x;
    // The slope is columns per row, and the fade is measured along rows, so a shallow seam needs a
    // wider one. From (10, 20) to (50, 30) the slope is 4: width 5 gives halfWidth 20, starting at
    // column -10.
    const double slope = e2.y == e1.y ? dx : dx / (e2.y - e1.y);
    const int32_t halfWidth = std::abs(slope) > 1 ? TruncateToInt(width * std::abs(slope)) : width;
    working.FadeAlongLine(seam, e1, e2, e1.x - halfWidth, slope, side, 2 * halfWidth, clearAbove);
}

}  // namespace vl
