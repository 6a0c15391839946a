/*
 * Cuts an absolute column range down to a raster's bounds and stores just that strip.
 */
#include "raster/TSlicedMonoRaster.h"

#include <algorithm>

namespace vl {

SliceColumns SliceColumns::Of(const IntRect& bounds, int32_t x0, int32_t x1) {
    // Bounds 100 to 500 with columns 50 to 300 give start 0, end 200. A range outside the bounds
    // leaves end at or below start, which Width() turns into 0.
    return {std::max(x0, bounds.left) - bounds.left, std::min(x1, bounds.right) - bounds.left};
}

TSlicedMonoRaster::TSlicedMonoRaster(const IntRect& bounds, int32_t x0, int32_t x1)
    : TMonoRaster(bounds, SliceColumns::Of(bounds, x0, x1).start, SliceColumns::Of(bounds, x0, x1).Width()) {}

void TSlicedMonoRaster::SetBounds(const IntRect&) {}
void TSlicedMonoRaster::FillAlpha(uint8_t) {}
void TSlicedMonoRaster::ScaleValues(double) {}
void TSlicedMonoRaster::FillRect(uint32_t, const IntRect&) {}

int32_t TSlicedMonoRaster::ClampToStoredLeft(int32_t x) const {
    return std::max(x, StoredLeft());
}
int32_t TSlicedMonoRaster::ClampToStoredRight(int32_t x) const {
    return std::min(x, StoredRight());
}

}  // namespace vl
