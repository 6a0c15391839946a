// A half-open rectangle of whole pixels: left and top inside, right and
// bottom outside. Every containment, overlap and clipping test of the
// plug-in goes through these operations.
#pragma once

#include <algorithm>
#include <cstdint>

#include "geometry/IntPoint.h"

namespace vl {

struct IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr bool operator==(const IntRect&) const = default;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return left >= right || top >= bottom; }
    // Width × height in 64 bits; 0 when empty.
    constexpr int64_t Area() const { return IsEmpty() ? 0 : int64_t{Width()} * int64_t{Height()}; }
    constexpr IntPoint TopLeft() const { return {left, top}; }
    constexpr IntPoint BottomRight() const { return {right, bottom}; }
    // Centre with arithmetic halving.
    constexpr IntPoint Center() const { return {(left + right) >> 1, (top + bottom) >> 1}; }
    // Corner k in the order (left, top), (right, top), (right, bottom), (left, bottom).
    constexpr IntPoint Corner(int k) const {
        switch (k & 3) {
            case 0:
                return {left, top};
            case 1:
                return {right, top};
            case 2:
                return {right, bottom};
            default:
                return {left, bottom};
        }
    }

    constexpr bool Contains(IntPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // Whether other lies wholly inside; an empty other is inside any rectangle.
    constexpr bool Contains(const IntRect& other) const {
        return other.IsEmpty() ||
               (other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom);
    }
    // Both non-empty and overlapping.
    constexpr bool Intersects(const IntRect& o) const {
        return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }

    constexpr IntRect Offset(IntPoint d) const { return {left + d.x, top + d.y, right + d.x, bottom + d.y}; }
    constexpr IntRect Offset(int32_t dx, int32_t dy) const { return Offset(IntPoint{dx, dy}); }
    // Moves the edges inward by d; a negative d grows the rectangle.
    constexpr IntRect Inset(IntPoint d) const { return {left + d.x, top + d.y, right - d.x, bottom - d.y}; }
    constexpr IntRect Inset(int32_t dx, int32_t dy) const { return Inset(IntPoint{dx, dy}); }
    // Same size with the top-left at p.
    constexpr IntRect MovedTo(IntPoint p) const { return {p.x, p.y, p.x + Width(), p.y + Height()}; }

    // Union; an empty operand yields the other.
    constexpr IntRect Union(const IntRect& o) const {
        if (o.IsEmpty()) return *this;
        if (IsEmpty()) return o;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    // Intersection; an empty result keeps right and bottom and sets
    // left = right, top = bottom.
    constexpr IntRect Intersect(const IntRect& o) const {
        IntRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                  std::min(bottom, o.bottom)};
        if (r.IsEmpty()) {
            r.left = r.right;
            r.top = r.bottom;
        }
        return r;
    }
    // Grows the rectangle to include p (as a pixel position on its edge).
    constexpr IntRect ExtendedTo(IntPoint p) const {
        return {std::min(left, p.x), std::min(top, p.y), std::max(right, p.x), std::max(bottom, p.y)};
    }
    // Swaps reversed edges.
    constexpr IntRect Normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    // Same size, centred on p (centre as in Center()).
    constexpr IntRect CenteredOn(IntPoint p) const { return Offset(p - Center()); }
};

// Means "everything" where a rectangle argument is optional.
inline constexpr IntRect kAllRect{-2147483647, -2147483647, 2147483647, 2147483647};

}  // namespace vl
