// Synthetic pictures for the correlation and matching tests: views of one
// textured scene, so that two views from different origins show the same
// content displaced by the difference of their origins.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace vl::test {

// Random blobs, slightly smoothed, with no zero value, cyclic with period
// kSize on both axes.
class Texture {
public:
    static constexpr int32_t kSize = 512;

    explicit Texture(uint32_t seed) {
        std::mt19937 random(seed);
        for (auto& row : grid_)
            for (auto& v : row) v = static_cast<uint8_t>(1 + random() % 254);
    }

    uint8_t operator()(int32_t x, int32_t y) const {
        const auto wrap = [](int32_t v) { return static_cast<uint32_t>(((v % kSize) + kSize) % kSize); };
        // A little smoothing keeps the spectrum from being flat noise.
        const uint32_t cx = wrap(x), cy = wrap(y), nx = wrap(x + 1), ny = wrap(y + 1);
        return static_cast<uint8_t>((grid_[cy][cx] * 2 + grid_[cy][nx] + grid_[ny][cx]) / 4);
    }

private:
    uint8_t grid_[kSize][kSize];
};

inline const Texture& Scene() {
    static const Texture scene(20261222);
    return scene;
}

// A one-byte raster over bounds whose local pixel (x, y) is value(x, y).
template <class F>
HostPtr<TMonoRaster> MakeMono(const IntRect& bounds, F value) {
    HostPtr<TMonoRaster> raster(new TMonoRaster(bounds));
    for (int32_t y = 0; y < bounds.Height(); ++y)
        for (int32_t x = 0; x < bounds.Width(); ++x) *raster->PixelAddress(x, y) = value(x, y);
    return raster;
}

// The scene seen from origin: local pixel (x, y) is Scene()(origin + (x, y)).
inline HostPtr<TMonoRaster> MonoView(const IntRect& bounds, IntPoint origin) {
    return MakeMono(bounds, [origin](int32_t x, int32_t y) { return Scene()(origin.x + x, origin.y + y); });
}

// The same as an opaque grey colour raster.
inline HostPtr<TColorRaster> ColorView(const IntRect& bounds, IntPoint origin) {
    HostPtr<TColorRaster> raster(new TColorRaster(bounds));
    for (int32_t y = 0; y < bounds.Height(); ++y)
        for (int32_t x = 0; x < bounds.Width(); ++x)
            raster->SetGrey(y, x, Scene()(origin.x + x, origin.y + y));
    raster->FillAlpha(255);
    return raster;
}

// The scene read between its pixels: bilinear interpolation of Scene()
// at origin + (x, y), so that views from origins a fraction of a pixel
// apart show the content displaced by that fraction.
inline HostPtr<TMonoRaster> InterpolatedView(const IntRect& bounds, DoublePoint origin) {
    const int32_t ox = static_cast<int32_t>(std::floor(origin.x)),
                  oy = static_cast<int32_t>(std::floor(origin.y));
    const double tx = origin.x - ox, ty = origin.y - oy;
    return MakeMono(bounds, [&](int32_t x, int32_t y) {
        const Texture& s = Scene();
        const double top = s(ox + x, oy + y) * (1 - tx) + s(ox + x + 1, oy + y) * tx;
        const double bottom = s(ox + x, oy + y + 1) * (1 - tx) + s(ox + x + 1, oy + y + 1) * tx;
        return static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
    });
}

// The same as an opaque grey colour raster.
inline HostPtr<TColorRaster> InterpolatedColorView(const IntRect& bounds, DoublePoint origin) {
    const HostPtr<TMonoRaster> grey = InterpolatedView(bounds, origin);
    HostPtr<TColorRaster> raster(new TColorRaster(bounds));
    for (int32_t y = 0; y < bounds.Height(); ++y)
        for (int32_t x = 0; x < bounds.Width(); ++x) raster->SetGrey(y, x, *grey->PixelAddress(x, y));
    raster->FillAlpha(255);
    return raster;
}

}  // namespace vl::test
