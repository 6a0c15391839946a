/*
 * Allocates only the wanted columns of a colour picture, and keeps their absolute range so that
 * NewMask can cut a mask to the same columns.
 */
#include "raster/TSlicedColorRaster.h"

#include <algorithm>

namespace vl {

TSlicedColorRaster::TSlicedColorRaster(const IntRect& bounds, int32_t x0, int32_t x1)
    : TColorRaster(bounds, SliceColumns::Of(bounds, x0, x1).start, SliceColumns::Of(bounds, x0, x1).Width()),
      absoluteX0_(x0),
      absoluteX1_(x1) {}

void TSlicedColorRaster::SetBounds(const IntRect&) {}
void TSlicedColorRaster::ScaleValues(double) {}
void TSlicedColorRaster::FillRect(uint32_t, const IntRect&) {}

int32_t TSlicedColorRaster::ClampToStoredLeft(int32_t x) const {
    return std::max(x, StoredLeft());
}
int32_t TSlicedColorRaster::ClampToStoredRight(int32_t x) const {
    return std::min(x, StoredRight());
}

HostPtr<TRaster> TSlicedColorRaster::NewMask(const IntRect& rect) const {
    // With x0 = 150, a raster starting at 100 stores from local column 50, a mask starting at 120
    // from 30.
    return HostPtr<TRaster>(new TSlicedMonoRaster(rect, absoluteX0_, absoluteX1_));
}

}  // namespace vl
