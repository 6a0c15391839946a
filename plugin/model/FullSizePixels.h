// The photos behind a canvas's pieces at their full size. A piece's own
// source raster is the photo reduced (halved until its larger side fits the
// working size); the host keeps every photo whole and reads any level of its
// pyramid over any rectangle. Level L holds the rounded means of
// 2^L × 2^L blocks of full-size pixels; its pixel (x, y) covers the
// full-size pixels from (2^L x, 2^L y) on.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntRect.h"

namespace vl {

class TColorRaster;
class TPiece;

class FullSizePixels {
public:
    virtual ~FullSizePixels() = default;

    // Full-size pixels across one pixel of a piece's source raster.
    virtual int32_t SourceScale() const = 0;
    // The piece's photo at full size, (0, 0, width, height); empty when no
    // photo stands behind the piece.
    virtual IntRect PhotoRect(const TPiece& piece) const = 0;
    // A new raster (the caller owns it) of the photo's pixels at level over
    // rect (full-size pixels, inside PhotoRect), its bounds rect at that
    // level (rounded outwards). Host failures are thrown as THostError.
    virtual HostPtr<TColorRaster> Read(const TPiece& piece, int32_t level, const IntRect& rect) const = 0;
};

}  // namespace vl
