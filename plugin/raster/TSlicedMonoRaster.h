// A one-byte raster that stores only a vertical strip of its columns, so a
// very wide picture can be processed strip by strip.
#pragma once

#include "raster/TMonoRaster.h"

namespace vl {

// Stored columns of a slice: absolute range [x0, x1) clipped to bounds,
// relative to bounds.left.
struct SliceColumns {
    int32_t start = 0;
    int32_t end = 0;
    static SliceColumns Of(const IntRect& bounds, int32_t x0, int32_t x1);
    int32_t Width() const { return end > start ? end - start : 0; }
};

class TSlicedMonoRaster : public TMonoRaster {
public:
    // Stores the absolute columns [x0, x1) of bounds (clipped to bounds).
    TSlicedMonoRaster(const IntRect& bounds, int32_t x0, int32_t x1);
    TSlicedMonoRaster(const TSlicedMonoRaster&) = delete;
    TSlicedMonoRaster& operator=(const TSlicedMonoRaster&) = delete;

    int32_t SliceStart() const { return StoredLeft(); }
    int32_t SliceEnd() const { return StoredRight(); }
    int32_t SliceWidth() const { return RowLength(); }

    // These do nothing on a slice.
    void SetBounds(const IntRect& bounds) override;
    void FillAlpha(uint8_t value) override;
    void ScaleValues(double factor) override;
    void FillRect(uint32_t value, const IntRect& rect) override;

    int32_t ClampToStoredLeft(int32_t x) const override;
    int32_t ClampToStoredRight(int32_t x) const override;
};

}  // namespace vl
