/*
 * Estimates how brightness changes across columns, across rows and from one picture to the other
 * where their bounds overlap. The constructor fixes the overlap once; Compute then sizes the three
 * arrays and has ComputeRow fill them row by row. ComputeRow can also be called alone, as it
 * writes only to the memory it is given. The rasters are held by reference and read at each call,
 * so moving them later would leave the stored overlap out of date.
 */
#include "raster/TRasterDerivatives.h"

#include <algorithm>

#include "raster/TRaster.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vl {

namespace {

#ifdef __SSE2__
constexpr int32_t kBatch = 8;
#endif

}  // namespace

TRasterDerivatives::TRasterDerivatives(const TRaster& first, const TRaster& second)
    : first_(first), second_(second) {
    // The first raster also stands in for self, whose rectangle is not needed here.
    IntRect selfInOverlap, overlap;
    TRaster::GetOverlapRects(first.GetBounds(), second.GetBounds(), first.GetBounds(), inFirst_, inSecond_,
                             selfInOverlap, overlap);
    width_ = overlap.Width();
    height_ = overlap.Height();
    local_ = {0, 0, width_, height_};
}

void TRasterDerivatives::Compute(bool quarter) {
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    ex_.resize(count);
    ey_.resize(count);
    et_.resize(count);
    for (int32_t y = 0; y < height_; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        ComputeRow(y, quarter, ex_.data() + row, ey_.data() + row, et_.data() + row);
    }
}

void TRasterDerivatives::ComputeRow(int32_t y, bool quarter, int16_t* exRow, int16_t* eyRow,
                                    int16_t* etRow) const {
    if (width_ == 0) return;
    // The last row and column have no complete cube of samples; the first
    // row and column are cleared as well, so the whole rim is zero.
    if (y == 0 || y + 1 >= height_) {
        for (int16_t* values : {exRow, eyRow, etRow}) std::fill(values, values + width_, int16_t{0});
        return;
    }
    // The shift divides by 4 rounding down, not towards zero: a sum of -3 becomes -1, one of 7
    // becomes 1.
    const int shift = quarter ? 2 : 0;
    const uint8_t* a0 = first_.PixelAddress(inFirst_.left, inFirst_.top + y);
    const uint8_t* a1 = first_.PixelAddress(inFirst_.left, inFirst_.top + y + 1);
    const uint8_t* b0 = second_.PixelAddress(inSecond_.left, inSecond_.top + y);
    const uint8_t* b1 = second_.PixelAddress(inSecond_.left, inSecond_.top + y + 1);
    int32_t x = 0;
#ifdef __SSE2__
    // Eight pixels at once in 16-bit lanes: the sums of four bytes and
    // their differences fit, so every value is the same. A batch reads
    // the columns x .. x + 8.
    const __m128i zero = _mm_setzero_si128(), count = _mm_cvtsi32_si128(shift);
    const auto words = [&](const uint8_t* at) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
    };
    const auto store = [&](int16_t* values, __m128i lanes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + x), _mm_sra_epi16(lanes, count));
    };
    // The ninth column is needed by the loads at x + 1. With width 10, one batch covers columns 0
    // to 7 and the scalar loop adds column 8.
    for (; x + kBatch + 1 <= width_; x += kBatch) {
        const __m128i a0l = words(a0 + x), a0r = words(a0 + x + 1), a1l = words(a1 + x),
                      a1r = words(a1 + x + 1);
        const __m128i b0l = words(b0 + x), b0r = words(b0 + x + 1), b1l = words(b1 + x),
                      b1r = words(b1 + x + 1);
        const auto add = [](__m128i p, __m128i q, __m128i r, __m128i t) {
            return _mm_add_epi16(_mm_add_epi16(p, q), _mm_add_epi16(r, t));
        };
        store(exRow, _mm_sub_epi16(add(a0r, a1r, b0r, b1r), add(a0l, a1l, b0l, b1l)));
        store(eyRow, _mm_sub_epi16(add(a1l, a1r, b1l, b1r), add(a0l, a0r, b0l, b0r)));
        store(etRow, _mm_sub_epi16(add(b0l, b0r, b1l, b1r), add(a0l, a0r, a1l, a1r)));
    }
#endif
    for (; x + 1 < width_; ++x) {
        // Each sum lies between -1020 and 1020 (four differences of bytes), so the casts to 16
        // bits below lose nothing.
        const int32_t ex = a0[x + 1] + a1[x + 1] + b0[x + 1] + b1[x + 1] - a0[x] - a1[x] - b0[x] - b1[x];
        const int32_t ey = a1[x] + a1[x + 1] + b1[x] + b1[x + 1] - a0[x] - a0[x + 1] - b0[x] - b0[x + 1];
        const int32_t et = b0[x] + b0[x + 1] + b1[x] + b1[x + 1] - a0[x] - a0[x + 1] - a1[x] - a1[x + 1];
        exRow[x] = static_cast<int16_t>(ex >> shift);
        eyRow[x] = static_cast<int16_t>(ey >> shift);
        etRow[x] = static_cast<int16_t>(et >> shift);
    }
    // The loops computed column 0, which is overwritten here, and left the last column unwritten.
    // With width 1 both are the same element.
    for (int16_t* values : {exRow, eyRow, etRow}) values[0] = values[width_ - 1] = 0;
}

}  // namespace vl
