// Writes feathered alpha into a four-byte raster along a seam: a small scan
// converter that fills convex polygons of up to four vertices with a value
// interpolated linearly between the vertices, sampling at pixel centres
// (x + 0.5, y + 0.5). Values run from 0 (transparent) to 1 (opaque). No mask
// raster is allocated: every covered pixel's alpha byte is written directly.
#pragma once

#include <cstdint>

#include "geometry/DoublePoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TRaster;

// A polygon vertex in the raster's own frame with the value it carries.
struct BlendVertex {
    double x = 0;
    double y = 0;
    double value = 0;
};

// A convex polygon of up to four vertices, in order around its outline.
struct BlendPolygon {
    static constexpr int kMaxVertices = 4;

    BlendVertex vertices[kMaxVertices];
    int count = 0;

    // Appends a vertex; a fifth one is ignored.
    void Add(DoublePoint p, double value);
};

// How the ramp of FeatherSeam runs from the seam P1–P2 toward P3.
enum class SeamMode {
    // Opaque at the seam, transparent from the band's far edge on toward P3.
    kOpaqueAtSeam = 0,
    // Transparent at the seam, opaque from the band's far edge on.
    kTransparentAtSeam = 1,
};

class TBlendTrapezoid {
public:
    // raster must hold four bytes per pixel and outlive this object.
    explicit TBlendTrapezoid(TRaster& raster);

    // The alpha byte of local pixel (x, y) := value × 255, truncated (values
    // outside 0..1 are clamped first).
    void SetPixel(int32_t x, int32_t y, double value);

    // Fills row y between the pixel centres covered by left.x .. right.x,
    // never outside the area's columns.
    void ScanRow(int32_t y, const BlendVertex& left, const BlendVertex& right);

    // Scan-converts the polygon at row centres; rows outside the area are
    // skipped.
    void ScanPolygon(const BlendPolygon& polygon);

    // Feathers the alpha along the seam P1–P2 over a band of the given width
    // toward P3 (a band narrowed to the distance of P3 when that is smaller).
    // The points are canvas coordinates: they are moved into the raster's
    // frame first.
    void FeatherSeam(DoublePoint p1, DoublePoint p2, DoublePoint p3, int32_t width, SeamMode mode);

    // The raster's local bounds, left and right limited to its stored columns.
    const IntRect& Area() const { return area_; }

private:
    TRaster& raster_;
    IntRect area_;
};

}  // namespace vl
