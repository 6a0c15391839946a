#include "blend/TBlendTrapezoid.h"

#include <algorithm>
#include <cmath>

#include "geometry/DoubleLine.h"
#include "raster/TRaster.h"

namespace vl {

namespace {

constexpr int kAlphaByte = 3;
// Mode 0 pushes the far point this much further out, so that the corner
// triangle covers the pixels the band's rounding leaves at its tip.
constexpr double kFarPointPush = 1.5;
// Vertices farther out than this cannot touch any raster; refusing them keeps
// the row arithmetic inside 32 bits.
constexpr double kMaxVertexCoordinate = 1 << 30;

DoublePoint UnitVector(DoublePoint v) {
    const double length = v.Length();
    return length == 0 ? DoublePoint{} : v / length;
}

// One of the two edge walkers of ScanPolygon: the point where the current
// edge crosses the current row centre and its step per row.
struct ScanEdge {
    int index = 0;
    int32_t endY = 0;
    BlendVertex point;
    double stepX = 0;
    double stepValue = 0;
};

}  // namespace

void BlendPolygon::Add(DoublePoint p, double value) {
    if (count == kMaxVertices) return;
    vertices[count++] = {p.x, p.y, value};
}

TBlendTrapezoid::TBlendTrapezoid(TRaster& raster) : raster_(raster) {
    const IntRect bounds = raster.GetBounds();
    area_ = {raster.ClampToStoredLeft(0), 0, raster.ClampToStoredRight(bounds.Width()), bounds.Height()};
}

void TBlendTrapezoid::SetPixel(int32_t x, int32_t y, double value) {
    const double alpha = std::clamp(value, 0.0, 1.0) * 255;
    raster_.PixelAddress(x, y)[kAlphaByte] = static_cast<uint8_t>(TruncateToInt(alpha));
}

void TBlendTrapezoid::ScanRow(int32_t y, const BlendVertex& left, const BlendVertex& right) {
    const double first = std::max(std::ceil(left.x - 0.5), static_cast<double>(area_.left));
    const double last = std::min(std::floor(right.x - 0.5), static_cast<double>(area_.right - 1));
    if (first > last) return;
    const int32_t xl = TruncateToInt(first), xr = TruncateToInt(last);
    const double dx = right.x - left.x;
    const double step = dx == 0 ? 1 : (right.value - left.value) / dx;
    double value = left.value + step * (xl + 0.5 - left.x);
    for (int32_t x = xl; x <= xr; ++x) {
        SetPixel(x, y, value);
        value += step;
    }
}

void TBlendTrapezoid::ScanPolygon(const BlendPolygon& polygon) {
    const int n = polygon.count;
    if (n < 3) return;
    const BlendVertex* v = polygon.vertices;
    int top = 0;
    for (int k = 0; k < n; ++k) {
        if (!(std::abs(v[k].x) <= kMaxVertexCoordinate && std::abs(v[k].y) <= kMaxVertexCoordinate)) return;
        if (v[k].y < v[top].y) top = k;
    }

    int32_t y = TruncateToInt(std::ceil(v[top].y - 0.5));
    int edgesLeft = n;
    ScanEdge edges[2];
    edges[0].index = edges[1].index = top;
    edges[0].endY = edges[1].endY = y - 1;
    // Enters the next edges while the current one ends above row y; the first
    // walker goes to lower vertex indices, the second to higher ones.
    const auto advance = [&](ScanEdge& e, int direction) {
        while (e.endY <= y && edgesLeft > 0) {
            --edgesLeft;
            const int next = (e.index + direction + n) % n;
            const BlendVertex& a = v[e.index];
            const BlendVertex& b = v[next];
            double dy = b.y - a.y;
            if (dy == 0) dy = 1;
            e.stepX = (b.x - a.x) / dy;
            e.stepValue = (b.value - a.value) / dy;
            const double offset = y + 0.5 - a.y;
            e.point = {a.x + e.stepX * offset, 0, a.value + e.stepValue * offset};
            e.endY = TruncateToInt(std::floor(b.y + 0.5));
            e.index = next;
        }
    };
    advance(edges[0], -1);
    advance(edges[1], +1);

    for (;;) {
        if (edgesLeft == 0 && (y >= edges[0].endY || y >= edges[1].endY)) break;
        if (y >= area_.bottom) break;  // rows below the area are never written
        if (y >= area_.top) {
            const bool firstIsLeft = edges[0].point.x <= edges[1].point.x;
            ScanRow(y, firstIsLeft ? edges[0].point : edges[1].point,
                    firstIsLeft ? edges[1].point : edges[0].point);
        }
        ++y;
        for (ScanEdge& e : edges) {
            e.point.x += e.stepX;
            e.point.value += e.stepValue;
        }
        advance(edges[0], -1);
        advance(edges[1], +1);
    }
}

void TBlendTrapezoid::FeatherSeam(DoublePoint p1, DoublePoint p2, DoublePoint p3, int32_t width,
                                  SeamMode mode) {
    const DoublePoint frame(raster_.GetBounds().TopLeft());
    p1 -= frame;
    p2 -= frame;
    p3 -= frame;

    const DoubleLine seam = DoubleLine::Through(p1, p2);
    const double reach = std::abs(seam.SignedDistance(p3));
    const int32_t band = seam.Side(p3) * (width <= reach ? width : TruncateToInt(reach));
    const DoubleLine farEdge = seam.Offset(band);
    DoublePoint q1, q2;
    // With P3 on the seam there is no band to feather.
    if (!farEdge.Intersect(DoubleLine::Through(p1, p3), q1) ||
        !farEdge.Intersect(DoubleLine::Through(p2, p3), q2))
        return;

    double seamValue = 0, farValue = 1;
    if (mode == SeamMode::kTransparentAtSeam) {
        // The seam moves one pixel outward, so that the piece's own edge is clear.
        p1 += UnitVector(p1 - q1);
        p2 += UnitVector(p2 - q2);
    } else {
        seamValue = 1;
        farValue = 0;
        // The band grows one pixel at both ends.
        const DoublePoint u = UnitVector(p1 - p2);
        p1 += u;
        p2 -= u;
        q1 += u;
        q2 -= u;
        p3 += UnitVector(p3 - DoubleLine::Through(q1, q2).Projection(p3)) * kFarPointPush;
    }

    BlendPolygon trapezoid;
    trapezoid.Add(p1, seamValue);
    trapezoid.Add(q1, farValue);
    trapezoid.Add(q2, farValue);
    trapezoid.Add(p2, seamValue);
    ScanPolygon(trapezoid);

    if (mode == SeamMode::kOpaqueAtSeam) {
        BlendPolygon corner;
        corner.Add(q1, 0);
        corner.Add(q2, 0);
        corner.Add(p3, 0);
        ScanPolygon(corner);
    }
}

}  // namespace vl
