// A projective map of the plane in the system's matrix convention: the row
// vector (x, y, 1) times m gives (X, Y, W), and the mapped point is
// (X / W, Y / W). Matrices are kept with m[2][2] = 1 where that is possible.
#pragma once

#include "geometry/DoublePoint.h"
#include "geometry/DoubleQuad.h"
#include "geometry/ProjectiveMatrix.h"
#include "geometry/Similarity.h"

namespace vl {

struct Homography {
    Matrix3x3 m;

    static Homography FromSimilarity(const Similarity& s);
    // The map of the rectangle (0, 0, width, height) onto quad, its corners
    // taken in corner order: the place of a picture whose corners lie there.
    // Values that are not numbers when quad has three corners on a line.
    static Homography FromRectangle(double width, double height, const DoubleQuad& quad);
    static constexpr Homography Translation(DoublePoint t) {
        Homography h;
        h.m[2][0] = t.x;
        h.m[2][1] = t.y;
        return h;
    }
    // The map a → b of two plane frames related by a scale factor:
    // p ↦ p × factor.
    static Homography Scaling(double factor);

    // The point p is sent to; not a number where W is 0.
    DoublePoint Map(DoublePoint p) const;
    DoubleQuad Map(const DoubleQuad& quad) const;
    // This map after other: p ↦ Map(other.Map(p)).
    Homography After(const Homography& other) const;
    // The inverse map; a singular matrix gives values that are not numbers.
    Homography Inverse() const;
    // The same map with m[2][2] = 1 (unchanged when m[2][2] is 0).
    Homography Normalised() const;
};

// The largest distance between where two maps put the corners of the
// rectangle (0, 0, width, height).
double CornerDistance(const Homography& a, const Homography& b, double width, double height);

}  // namespace vl
