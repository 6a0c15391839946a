// Small pieces on dialog canvases without a dialog.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/UICanvas.h"

namespace vl::test {

// An opaque grey raster of width x height at the origin.
inline HostPtr<TColorRaster> GreyRaster(int32_t width, int32_t height) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, width, height}));
    raster->FillRect(0xFF808080u, raster->GetBounds());
    return raster;
}

// Adds a placed piece of that size with its top-left at topLeft.
inline TPiece* AddAt(UICanvas& canvas, const char* name, int32_t width, int32_t height, IntPoint topLeft) {
    TPiece* piece = canvas.AddPiece(GreyRaster(width, height), name, {});
    piece->MoveTo(topLeft);
    return piece;
}

}  // namespace vl::test
