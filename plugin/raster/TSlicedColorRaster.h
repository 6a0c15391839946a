// A four-byte raster that stores only a vertical strip of its columns.
#pragma once

#include "raster/TColorRaster.h"
#include "raster/TSlicedMonoRaster.h"

namespace vl {

class TSlicedColorRaster : public TColorRaster {
public:
    // Stores the absolute columns [x0, x1) of bounds (clipped to bounds).
    TSlicedColorRaster(const IntRect& bounds, int32_t x0, int32_t x1);
    TSlicedColorRaster(const TSlicedColorRaster&) = delete;
    TSlicedColorRaster& operator=(const TSlicedColorRaster&) = delete;

    int32_t SliceStart() const { return StoredLeft(); }
    int32_t SliceEnd() const { return StoredRight(); }
    int32_t SliceWidth() const { return RowLength(); }

    // These do nothing on a slice.
    void SetBounds(const IntRect& bounds) override;
    void ScaleValues(double factor) override;
    void FillRect(uint32_t value, const IntRect& rect) override;

    int32_t ClampToStoredLeft(int32_t x) const override;
    int32_t ClampToStoredRight(int32_t x) const override;

    // A TSlicedMonoRaster over rect storing this raster's absolute columns.
    HostPtr<TRaster> NewMask(const IntRect& rect) const override;

private:
    int32_t absoluteX0_;
    int32_t absoluteX1_;
};

}  // namespace vl
