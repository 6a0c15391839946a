// First-order derivatives of a pair of one-byte pictures over their overlap,
// each estimated on the 2 × 2 × 2 cube of samples of two neighbouring rows
// and columns of both pictures: Ex across columns, Ey across rows, Et from
// the first picture to the second. The perspective flow reads them per
// pyramid level.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntRect.h"

namespace vl {

class TRaster;

class TRasterDerivatives : public THostObject {
public:
    // Both rasters hold one byte per pixel, store every column and outlive
    // this object. The arrays cover the overlap of their bounds; Compute
    // allocates and fills them.
    TRasterDerivatives(const TRaster& first, const TRaster& second);
    TRasterDerivatives(const TRasterDerivatives&) = delete;
    TRasterDerivatives& operator=(const TRasterDerivatives&) = delete;

    // Fills Ex, Ey and Et (sums of four differences; with quarter, their
    // mean by an arithmetic shift). The first and last row and column of
    // every array are 0.
    void Compute(bool quarter);
    // Row y of Ex, Ey and Et as Compute gives it, into Width() values each:
    // a caller that reads the rows in turn needs no arrays.
    void ComputeRow(int32_t y, bool quarter, int16_t* exRow, int16_t* eyRow, int16_t* etRow) const;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // (0, 0, width, height): the overlap in its own frame.
    const IntRect& Local() const { return local_; }
    // The overlap in each picture's local frame.
    const IntRect& InFirst() const { return inFirst_; }
    const IntRect& InSecond() const { return inSecond_; }
    // Row-major, width × height values each.
    const int16_t* Ex() const { return ex_.data(); }
    const int16_t* Ey() const { return ey_.data(); }
    const int16_t* Et() const { return et_.data(); }

private:
    IntRect local_;
    HostVector<int16_t> ex_;
    HostVector<int16_t> ey_;
    HostVector<int16_t> et_;
    const TRaster& first_;
    const TRaster& second_;
    IntRect inFirst_;
    IntRect inSecond_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace vl
