// Small pieces and canvases for the model tests, and the catching of host codes.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/HostMemory.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl::test {

// An opaque colour raster of rect whose pixels vary with their position.
inline HostPtr<TColorRaster> MakeRaster(const IntRect& rect) {
    HostPtr<TColorRaster> raster(new TColorRaster(rect));
    for (int32_t y = 0; y < rect.Height(); ++y)
        for (int32_t x = 0; x < rect.Width(); ++x)
            raster->SetPixel(y, x, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) << 8);
    return raster;
}

// An opaque mid-grey colour raster of width x height.
inline HostPtr<TColorRaster> Opaque(int32_t width, int32_t height) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, width, height}));
    raster->FillRect(0xFF808080u, raster->GetBounds());
    return raster;
}

inline HostPtr<TPiece> MakePiece(int32_t width, int32_t height, const char* name = "piece") {
    return HostPtr<TPiece>(new TPiece(MakeRaster({0, 0, width, height}), name));
}

// The host code (thrown as a long) with which action ends; 0 when it runs
// through.
template <class Action>
long ThrownCode(Action action) {
    try {
        action();
    } catch (const THostError& error) {
        return error.Code();
    }
    return 0;
}

inline DoubleQuad Quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                       double y3) {
    DoubleQuad q;
    q[0] = {x0, y0};
    q[1] = {x1, y1};
    q[2] = {x2, y2};
    q[3] = {x3, y3};
    return q;
}

}  // namespace vl::test
