/*
 * Clips, shifts, projects onto and intersects lines given by an origin and a direction of
 * arbitrary length. Because the direction is not normalised, each calculation divides by a length,
 * a squared length or a determinant, and tests that divisor for exact zero first. ClipTo rests on
 * PointAtX and PointAtY, and IntersectSegments on Intersect followed by OnSegment.
 */
#include "geometry/DoubleLine.h"

#include <limits>

namespace vl {

namespace {

constexpr double Cross(DoublePoint a, DoublePoint b) {
    return a.x * b.y - a.y * b.x;
}
constexpr double Dot(DoublePoint a, DoublePoint b) {
    return a.x * b.x + a.y * b.y;
}

}  // namespace

bool DoubleLine::ClipTo(const IntRect& r, DoublePoint& first, DoublePoint& second) const {
    const double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    if (direction.x == 0 && direction.y == 0) {
        if (origin.x < left || origin.x > right || origin.y < top || origin.y > bottom) return false;
        first = second = origin;
        return true;
    }

    DoublePoint found[4];
    int count = 0;
    const auto crossVertical = [&](double x) {
        // A vertical line lying on x would get its origin back from PointAtX, which need not be
        // where it enters the rectangle; the horizontal sides supply its ends.
        if (direction.x == 0) return;
        const double y = PointAtX(x).y;
        if (y >= top && y <= bottom) found[count++] = {x, y};
    };
    const auto crossHorizontal = [&](double y) {
        if (direction.y == 0) return;
        const double x = PointAtY(y).x;
        if (x >= left && x <= right) found[count++] = {x, y};
    };
    crossVertical(left);
    crossHorizontal(top);
    crossVertical(right);
    crossHorizontal(bottom);

    if (count == 0) return false;
    first = found[0];
    second = found[0];
    if (count == 2) {
        second = found[1];
    } else {
        // A corner is found once for each side meeting there. The diagonal of a square from (0, 0)
        // to (10, 10) yields (0, 0) twice and then (10, 10) twice, so repeats of the first are
        // skipped.
        for (int k = 1; k < count; ++k) {
            if (!(found[k] == found[0])) {
                second = found[k];
                break;
            }
        }
    }
    return true;
}

DoubleLine DoubleLine::Offset(double t) const {
    const DoublePoint n = LeftNormal();
    const double length = n.Length();
    if (length == 0) return *this;
    // For direction (3, 4) the normal is (−4, 3) with length 5, so t = 10 moves the origin by (−8,
    // 6).
    return {origin + n * (t / length), direction};
}

DoublePoint DoubleLine::Projection(DoublePoint q) const {
    const double lengthSquared = Dot(direction, direction);
    if (lengthSquared == 0) return origin;
    return origin + direction * (Dot(direction, q - origin) / lengthSquared);
}

double DoubleLine::SignedDistance(DoublePoint q) const {
    return (q - Projection(q)).Length() * Side(q);
}

bool DoubleLine::Intersect(const DoubleLine& other, DoublePoint& at) const {
    const double determinant = Cross(direction, other.direction);
    if (determinant == 0) return false;
    // Taking the cross product with other.direction removes the other line's parameter, leaving
    // this line's own as a quotient.
    at = origin + direction * (Cross(other.origin - origin, other.direction) / determinant);
    return true;
}

bool DoubleLine::OnSegment(DoublePoint p, DoublePoint a, DoublePoint b) {
    const DoublePoint ab = b - a;
    const double lengthSquared = Dot(ab, ab);
    if (lengthSquared == 0) return p == a;
    // Measures only the position along a–b, not the distance from it, so p should already be on
    // the line, as the crossing in IntersectSegments is.
    const double t = Dot(p - a, ab) / lengthSquared;
    return t >= 0 && t <= 1;
}

bool DoubleLine::IntersectSegments(DoublePoint a1, DoublePoint a2, DoublePoint b1, DoublePoint b2,
                                   DoublePoint& at) {
    DoublePoint crossing;
    // Parallel segments give false even when they overlap, and at is written only on success.
    if (!Through(a1, a2).Intersect(Through(b1, b2), crossing)) return false;
    if (!OnSegment(crossing, a1, a2) || !OnSegment(crossing, b1, b2)) return false;
    at = crossing;
    return true;
}

DoublePoint DoubleLine::PointAtX(double x) const {
    if (direction.x == 0) {
        if (origin.x == x) return origin;
        return {x, std::numeric_limits<double>::infinity()};
    }
    return {x, origin.y + (x - origin.x) / direction.x * direction.y};
}

DoublePoint DoubleLine::PointAtY(double y) const {
    if (direction.y == 0) {
        if (origin.y == y) return origin;
        return {std::numeric_limits<double>::infinity(), y};
    }
    return {origin.x + (y - origin.y) / direction.y * direction.x, y};
}

}  // namespace vl
