// A similarity of the plane: a turn, a uniform scale and a shift, the
// placement a piece can take in Normal mode. It maps (x, y) to
// (a·x − b·y + tx, b·x + a·y + ty), so a = s·cos θ and b = s·sin θ for the
// scale s and the turn θ from the x axis towards the y axis (clockwise on a
// screen, whose y axis points down).
#pragma once

#include <cmath>
#include <cstddef>

#include "geometry/DoublePoint.h"

namespace vl {

struct Similarity {
    double a = 1;
    double b = 0;
    double tx = 0;
    double ty = 0;

    static constexpr Similarity Translation(DoublePoint t) { return {1, 0, t.x, t.y}; }
    // The turn by angle (radians, x towards y) and scale about the origin.
    static Similarity TurnAndScale(double angle, double scale) {
        return {scale * std::cos(angle), scale * std::sin(angle), 0, 0};
    }

    constexpr DoublePoint Map(DoublePoint p) const {
        return {a * p.x - b * p.y + tx, b * p.x + a * p.y + ty};
    }
    double Scale() const { return std::hypot(a, b); }
    double Angle() const { return std::atan2(b, a); }
    constexpr DoublePoint Shift() const { return {tx, ty}; }

    // This map after other: p ↦ Map(other.Map(p)).
    constexpr Similarity After(const Similarity& other) const {
        return {a * other.a - b * other.b, b * other.a + a * other.b, a * other.tx - b * other.ty + tx,
                b * other.tx + a * other.ty + ty};
    }
    // The inverse map; a zero scale gives values that are not numbers.
    constexpr Similarity Inverse() const {
        const double n = a * a + b * b;
        const double ia = a / n, ib = -b / n;
        return {ia, ib, -(ia * tx - ib * ty), -(ib * tx + ia * ty)};
    }
};

// The similarity that maps from[i] closest to to[i] in the least-squares
// sense (no reflection); the identity for fewer than two distinct points.
Similarity FitSimilarity(const DoublePoint* from, const DoublePoint* to, std::size_t count);

}  // namespace vl
