// A smooth grey texture defined at every point of the plane, for pictures
// that must agree to a fraction of a pixel after a projective warp, and the
// known maps between such pictures: a distortion of a rectangle, and the
// turn of a camera.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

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
// bytes, offset by origin: pixel (x, y) shows the texture at where(origin +
// (x, y)).
template <class Where>
HostPtr<TColorRaster> TexturedColor(const IntRect& bounds, DoublePoint origin, Where where) {
    HostPtr<TColorRaster> raster(new TColorRaster(bounds));
    for (int32_t y = 0; y < bounds.Height(); ++y)
        for (int32_t x = 0; x < bounds.Width(); ++x)
            raster->SetGrey(y, x, static_cast<uint8_t>(SmoothTexture(where(origin + DoublePoint(x, y)))));
    raster->FillAlpha(255);
    return raster;
}

inline HostPtr<TColorRaster> TexturedColor(const IntRect& bounds, DoublePoint origin) {
    return TexturedColor(bounds, origin, [](DoublePoint p) { return p; });
}

// Where the corners of bounds go when turned by degrees and scaled about
// their centroid, then moved by shift.
inline DoubleQuad Distorted(const IntRect& bounds, double degrees, double scale,
                            const DoublePoint (&shift)[4]) {
    DoubleQuad quad = DoubleQuad::FromRect(bounds);
    const DoublePoint centre = quad.Centroid();
    for (int k = 0; k < 4; ++k)
        quad[k] = centre + (quad[k] - centre).Rotated(degrees * std::numbers::pi / 180) * scale + shift[k];
    return quad;
}

// A camera at the origin with its principal point at the centre of its
// picture, turned by yaw about the vertical axis. It sees the texture
// painted on the unit cylinder around it, so that two cameras' pictures
// differ by the homography of their turn alone.
struct TurnedCamera {
    static constexpr double kPaintScale = 300;  // texture units per radian
    double focal, yaw;
    IntRect frame;  // the picture's pixels, (0, 0) at the top-left

    DoublePoint Centre() const { return DoublePoint(frame.Width(), frame.Height()) * 0.5; }
    // Where pixel p's ray meets the cylinder, in texture units.
    DoublePoint OnCylinder(DoublePoint p) const {
        const DoublePoint d = p - Centre();
        const double wx = d.x * std::cos(yaw) + focal * std::sin(yaw);
        const double wz = -d.x * std::sin(yaw) + focal * std::cos(yaw);
        return DoublePoint(std::atan2(wx, wz), d.y / std::hypot(wx, wz)) * kPaintScale;
    }
    // Where pixel p lies in the picture of other (same focal length).
    DoublePoint InPictureOf(const TurnedCamera& other, DoublePoint p) const {
        const DoublePoint d = p - Centre();
        const double turn = yaw - other.yaw;
        const double wx = d.x * std::cos(turn) + focal * std::sin(turn);
        const double wz = -d.x * std::sin(turn) + focal * std::cos(turn);
        return DoublePoint(wx, d.y) * (focal / wz) + other.Centre();
    }
};

// The largest distance between corresponding corners.
inline double CornerError(const DoubleQuad& a, const DoubleQuad& b) {
    double worst = 0;
    for (int k = 0; k < 4; ++k) worst = std::fmax(worst, (a[k] - b[k]).Length());
    return worst;
}

}  // namespace vl::test
