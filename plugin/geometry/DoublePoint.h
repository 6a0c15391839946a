// A point or vector of the canvas plane in double precision.
#pragma once

#include <cmath>

#include "geometry/IntPoint.h"

namespace vl {

// Float to integer, the two conversions the system uses.
constexpr int32_t TruncateToInt(double v) {
    return static_cast<int32_t>(v);
}
constexpr int32_t RoundToInt(double v) {
    return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5);
}

struct DoublePoint {
    double x = 0;
    double y = 0;

    constexpr DoublePoint() = default;
    constexpr DoublePoint(double px, double py) : x(px), y(py) {}
    constexpr explicit DoublePoint(IntPoint p) : x(p.x), y(p.y) {}

    constexpr DoublePoint operator+(DoublePoint o) const { return {x + o.x, y + o.y}; }
    constexpr DoublePoint operator-(DoublePoint o) const { return {x - o.x, y - o.y}; }
    constexpr DoublePoint operator-() const { return {-x, -y}; }
    constexpr DoublePoint operator*(double s) const { return {x * s, y * s}; }
    constexpr DoublePoint operator/(double s) const { return {x / s, y / s}; }
    constexpr DoublePoint& operator+=(DoublePoint o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr DoublePoint& operator-=(DoublePoint o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const DoublePoint&) const = default;

    // Component-wise product.
    constexpr DoublePoint Times(DoublePoint o) const { return {x * o.x, y * o.y}; }

    double Length() const { return std::sqrt(x * x + y * y); }
    // Rotation by a to (x·cos a + y·sin a, y·cos a − x·sin a).
    DoublePoint Rotated(double a) const {
        const double c = std::cos(a), s = std::sin(a);
        return {x * c + y * s, y * c - x * s};
    }

    constexpr IntPoint Truncated() const { return {TruncateToInt(x), TruncateToInt(y)}; }
    constexpr IntPoint Rounded() const { return {RoundToInt(x), RoundToInt(y)}; }
};

}  // namespace vl
