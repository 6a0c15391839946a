// A straight line of the canvas plane: an origin and a direction, neither
// normalised. The line through a and b has origin a and direction b − a.
// The left normal is n = (−d.y, d.x); "the side of n" is the positive side.
#pragma once

#include "geometry/DoublePoint.h"
#include "geometry/IntRect.h"

namespace vl {

struct DoubleLine {
    DoublePoint origin;
    DoublePoint direction;

    constexpr DoubleLine() = default;
    constexpr DoubleLine(DoublePoint o, DoublePoint d) : origin(o), direction(d) {}
    static constexpr DoubleLine Through(DoublePoint a, DoublePoint b) { return {a, b - a}; }

    constexpr DoublePoint LeftNormal() const { return {-direction.y, direction.x}; }

    // +1 when p lies on the side of the left normal, −1 on the other side,
    // 0 on the line (the sign of d.x·(p.y − o.y) − d.y·(p.x − o.x)).
    constexpr int Side(DoublePoint p) const {
        const double s = direction.x * (p.y - origin.y) - direction.y * (p.x - origin.x);
        return s > 0 ? 1 : (s < 0 ? -1 : 0);
    }

    // The crossings with x = left, y = top, x = right, y = bottom (in this
    // order), each kept when it lies within that side's extent, ends included.
    // False when none is found. Otherwise first is the first crossing and
    // second the second one when exactly two were found, else the first later
    // crossing that differs from the first, or the first again. A line with a
    // zero direction yields its origin (twice) when the origin lies inside.
    bool ClipTo(const IntRect& r, DoublePoint& first, DoublePoint& second) const;

    // The same line moved by distance t along the unit left normal.
    DoubleLine Offset(double t) const;

    // The foot of the perpendicular from q; the origin for a zero direction.
    DoublePoint Projection(DoublePoint q) const;

    // |q − Projection(q)| carrying the sign of Side(q).
    double SignedDistance(DoublePoint q) const;

    // Intersection of the two infinite lines; false when they are parallel.
    bool Intersect(const DoubleLine& other, DoublePoint& at) const;

    // Intersection of segments a1–a2 and b1–b2: the line intersection, kept
    // only when it lies on both segments.
    static bool IntersectSegments(DoublePoint a1, DoublePoint a2, DoublePoint b1, DoublePoint b2,
                                  DoublePoint& at);

    // Whether p lies on segment a–b: its parameter along a–b is in [0, 1]; on
    // a zero-length segment, when p equals a exactly.
    static bool OnSegment(DoublePoint p, DoublePoint a, DoublePoint b);

    // The point of the line with the given x (or y). A line parallel to that
    // axis yields an infinite other coordinate, or its origin when it lies on
    // the given x (or y), since then every point of it qualifies.
    DoublePoint PointAtX(double x) const;
    DoublePoint PointAtY(double y) const;
};

}  // namespace vl
