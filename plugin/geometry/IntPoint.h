// A point of whole pixels.
#pragma once

#include <cmath>
#include <cstdint>

namespace vl {

// Holds a pair of signed 32-bit coordinates with component-wise arithmetic and exact comparison;
// everything but Length can be used in constant expressions.
struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;

    constexpr IntPoint operator+(IntPoint o) const { return {x + o.x, y + o.y}; }
    constexpr IntPoint operator-(IntPoint o) const { return {x - o.x, y - o.y}; }
    constexpr IntPoint operator-() const { return {-x, -y}; }
    constexpr IntPoint& operator+=(IntPoint o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr IntPoint& operator-=(IntPoint o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const IntPoint&) const = default;

    // Euclidean length rounded to the nearest integer, halves up.
    int32_t Length() const {
        // Converted before squaring, because 50000 × 50000 already exceeds the int32_t range. For
        // (1, 2) the root 2.236 gives 2.
        const double dx = x, dy = y;
        return static_cast<int32_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5));
    }
};

}  // namespace vl
