// Four corners: top-left, top-right, bottom-right, bottom-left for an
// unrotated piece.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry/DoublePoint.h"
#include "geometry/IntRect.h"

namespace vl {

struct DoubleQuad {
    std::array<DoublePoint, 4> p{};

    constexpr DoublePoint& operator[](int k) { return p[static_cast<std::size_t>(k)]; }
    constexpr const DoublePoint& operator[](int k) const { return p[static_cast<std::size_t>(k)]; }
    constexpr bool operator==(const DoubleQuad&) const = default;

    // The corners of r in corner order.
    static constexpr DoubleQuad FromRect(const IntRect& r) {
        DoubleQuad q;
        for (int k = 0; k < 4; ++k) q[k] = DoublePoint(r.Corner(k));
        return q;
    }

    constexpr DoubleQuad Offset(DoublePoint d) const {
        DoubleQuad q = *this;
        for (auto& c : q.p) c += d;
        return q;
    }
    // The largest distance between a corner and other's corresponding one.
    double MaxCornerDistance(const DoubleQuad& other) const {
        double largest = 0;
        for (int k = 0; k < 4; ++k) largest = std::max(largest, ((*this)[k] - other[k]).Length());
        return largest;
    }
    // Mean of the four corners.
    constexpr DoublePoint Centroid() const { return (p[0] + p[1] + p[2] + p[3]) * 0.25; }
    // Every corner turned by angle about the centroid, as DoublePoint::Rotated turns.
    DoubleQuad RotatedAboutCentroid(double angle) const {
        const DoublePoint centre = Centroid();
        DoubleQuad q = *this;
        for (auto& corner : q.p) corner = centre + (corner - centre).Rotated(angle);
        return q;
    }

    // Strictly on the same side of all four edges taken in corner order.
    constexpr bool Contains(DoublePoint q) const {
        int positive = 0, negative = 0;
        for (int k = 0; k < 4; ++k) {
            const DoublePoint a = p[static_cast<std::size_t>(k)];
            const DoublePoint b = p[static_cast<std::size_t>((k + 1) & 3)];
            const double s = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
            if (s > 0)
                ++positive;
            else if (s < 0)
                ++negative;
        }
        return positive == 4 || negative == 4;
    }
};

// The whole pixels of within that quad reaches into (the smallest
// rectangle of whole pixels around it, cut to within); empty when a corner
// is not a number.
inline IntRect PixelsReached(const DoubleQuad& quad, const IntRect& within) {
    double left = quad[0].x, top = quad[0].y, right = left, bottom = top;
    for (const DoublePoint corner : quad.p) {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return IntRect{};
        left = std::min(left, corner.x), right = std::max(right, corner.x);
        top = std::min(top, corner.y), bottom = std::max(bottom, corner.y);
    }
    const auto cut = [](double v, int32_t low, int32_t high) {
        return std::clamp(v, double(low), double(high));
    };
    return IntRect{static_cast<int32_t>(std::floor(cut(left, within.left, within.right))),
                   static_cast<int32_t>(std::floor(cut(top, within.top, within.bottom))),
                   static_cast<int32_t>(std::ceil(cut(right, within.left, within.right))),
                   static_cast<int32_t>(std::ceil(cut(bottom, within.top, within.bottom)))};
}

}  // namespace vl
