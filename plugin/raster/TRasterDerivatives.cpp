#include "raster/TRasterDerivatives.h"

#include "raster/TRaster.h"

namespace vl {

TRasterDerivatives::TRasterDerivatives(const TRaster& first, const TRaster& second)
    : first_(first), second_(second) {
    IntRect selfInOverlap, overlap;
    TRaster::GetOverlapRects(first.GetBounds(), second.GetBounds(), first.GetBounds(), inFirst_, inSecond_,
                             selfInOverlap, overlap);
    width_ = overlap.Width();
    height_ = overlap.Height();
    local_ = {0, 0, width_, height_};
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    ex_.resize(count);
    ey_.resize(count);
    et_.resize(count);
}

void TRasterDerivatives::Compute(bool quarter) {
    const int shift = quarter ? 2 : 0;
    for (int32_t y = 0; y + 1 < height_; ++y) {
        const uint8_t* a0 = first_.PixelAddress(inFirst_.left, inFirst_.top + y);
        const uint8_t* a1 = first_.PixelAddress(inFirst_.left, inFirst_.top + y + 1);
        const uint8_t* b0 = second_.PixelAddress(inSecond_.left, inSecond_.top + y);
        const uint8_t* b1 = second_.PixelAddress(inSecond_.left, inSecond_.top + y + 1);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        for (int32_t x = 0; x + 1 < width_; ++x) {
            const int32_t ex = a0[x + 1] + a1[x + 1] + b0[x + 1] + b1[x + 1] - a0[x] - a1[x] - b0[x] - b1[x];
            const int32_t ey = a1[x] + a1[x + 1] + b1[x] + b1[x + 1] - a0[x] - a0[x + 1] - b0[x] - b0[x + 1];
            const int32_t et = b0[x] + b0[x + 1] + b1[x] + b1[x + 1] - a0[x] - a0[x + 1] - a1[x] - a1[x + 1];
            ex_[row + x] = static_cast<int16_t>(ex >> shift);
            ey_[row + x] = static_cast<int16_t>(ey >> shift);
            et_[row + x] = static_cast<int16_t>(et >> shift);
        }
    }

    if (width_ == 0 || height_ == 0) return;
    // The last row and column have no complete cube of samples; the first
    // row and column are cleared as well, so the whole rim is zero.
    for (HostVector<int16_t>* values : {&ex_, &ey_, &et_}) {
        int16_t* v = values->data();
        for (int32_t x = 0; x < width_; ++x) v[x] = v[static_cast<std::size_t>(height_ - 1) * width_ + x] = 0;
        for (int32_t y = 0; y + 1 < height_; ++y)
            v[static_cast<std::size_t>(y) * width_] = v[static_cast<std::size_t>(y) * width_ + width_ - 1] =
                0;
    }
}

}  // namespace vl
