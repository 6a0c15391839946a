#include "raster/TRasterDerivatives.h"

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
        int32_t x = 0;
#ifdef __SSE2__
        // Eight pixels at once in 16-bit lanes: the sums of four bytes and
        // their differences fit, so every value is the same. A batch reads
        // the columns x .. x + 8.
        const __m128i zero = _mm_setzero_si128(), count = _mm_cvtsi32_si128(shift);
        const auto words = [&](const uint8_t* at) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
        };
        const auto store = [&](HostVector<int16_t>& values, __m128i lanes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values.data() + row + x),
                             _mm_sra_epi16(lanes, count));
        };
        for (; x + kBatch + 1 <= width_; x += kBatch) {
            const __m128i a0l = words(a0 + x), a0r = words(a0 + x + 1), a1l = words(a1 + x),
                          a1r = words(a1 + x + 1);
            const __m128i b0l = words(b0 + x), b0r = words(b0 + x + 1), b1l = words(b1 + x),
                          b1r = words(b1 + x + 1);
            const auto add = [](__m128i p, __m128i q, __m128i r, __m128i t) {
                return _mm_add_epi16(_mm_add_epi16(p, q), _mm_add_epi16(r, t));
            };
            store(ex_, _mm_sub_epi16(add(a0r, a1r, b0r, b1r), add(a0l, a1l, b0l, b1l)));
            store(ey_, _mm_sub_epi16(add(a1l, a1r, b1l, b1r), add(a0l, a0r, b0l, b0r)));
            store(et_, _mm_sub_epi16(add(b0l, b0r, b1l, b1r), add(a0l, a0r, a1l, a1r)));
        }
#endif
        for (; x + 1 < width_; ++x) {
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
