// A smooth grey texture defined at every point of the plane, for pictures
// that must agree to a fraction of a pixel after a projective warp.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"
#include "geometry/IntRect.h"
#include "geometry/TFullQuadMap.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace vl::test {

// Waves of wavelengths from about 5 to 90 pixels in several directions: fine
// detail that decorrelates within a pixel or two, and coarse waves that
// survive the pyramid's smoothing. Values stay within 8..248.
inline double SmoothTexture(DoublePoint p) {
    return 128 + 30 * std::sin(p.x / 9.0 + 0.3) * std::cos(p.y / 13.0) +
           25 * std::sin((p.x + 2 * p.y) / 14.0) + 25 * std::cos((3 * p.x - p.y) / 19.0 + 1.0) +
           12 * std::sin((2 * p.x + p.y) / 4.4) + 8 * std::cos((p.x - 3 * p.y) / 2.5 + 0.7);
}

// A grey raster over bounds whose pixel at canvas position p shows the
// texture at where(p).
template <class Where>
HostPtr<TMonoRaster> TexturedMono(const IntRect& bounds, Where where) {
    HostPtr<TMonoRaster> raster(new TMonoRaster(bounds));
    for (int32_t y = 0; y < bounds.Height(); ++y)
        for (int32_t x = 0; x < bounds.Width(); ++x)
            *raster->PixelAddress(x, y) =
                static_cast<uint8_t>(SmoothTexture(where(DoublePoint(bounds.left + x, bounds.top + y))));
    return raster;
}

inline HostPtr<TMonoRaster> TexturedMono(const IntRect& bounds) {
    return TexturedMono(bounds, [](DoublePoint p) { return p; });
}

// An opaque colour raster over bounds with the texture in all three colour
// bytes, offset by origin: pixel (x, y) shows the texture at origin + (x, y).
inline HostPtr<TColorRaster> TexturedColor(const IntRect& bounds, DoublePoint origin) {
    HostPtr<TColorRaster> raster(new TColorRaster(bounds));
    for (int32_t y = 0; y < bounds.Height(); ++y)
        for (int32_t x = 0; x < bounds.Width(); ++x)
            raster->SetGrey(y, x, static_cast<uint8_t>(SmoothTexture(origin + DoublePoint(x, y))));
    raster->FillAlpha(255);
    return raster;
}

// The largest distance between corresponding corners.
inline double CornerError(const DoubleQuad& a, const DoubleQuad& b) {
    double worst = 0;
    for (int k = 0; k < 4; ++k) worst = std::fmax(worst, (a[k] - b[k]).Length());
    return worst;
}

}  // namespace vl::test
