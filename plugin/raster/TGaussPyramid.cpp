#include "raster/TGaussPyramid.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "raster/TRaster.h"

namespace vl {

namespace {

#ifdef __SSE2__
// Four outputs of a one-byte level side by side: the lanes are summed
// exactly as the plain rule sums one output (rows, then columns, one
// multiply and one add at a time), so every value is the same.
constexpr int32_t kLanes = 4;
// The bytes one load reads from a window row: the taps of four outputs
// (columns 2x − 2 .. 2x + 8) and what lies after them.
constexpr int32_t kLoadBytes = 16;

// The lanes' five taps of one window row: from the bytes at the row's
// columns 2x − 2 onwards, even columns are taps 0, 2 and 4 and odd columns
// taps 1 and 3.
void RowTaps(const unsigned char* row, __m128 taps[5]) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i evens = _mm_and_si128(bytes, _mm_set1_epi16(0xFF));
    const __m128i odds = _mm_srli_epi16(bytes, 8);
    const __m128i zero = _mm_setzero_si128();
    const auto lanes = [&](__m128i words) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)); };
    taps[0] = lanes(evens);
    taps[1] = lanes(odds);
    taps[2] = lanes(_mm_srli_si128(evens, 2));
    taps[3] = lanes(_mm_srli_si128(odds, 2));
    taps[4] = lanes(_mm_srli_si128(evens, 4));
}
#endif

}  // namespace

TGaussPyramid::TGaussPyramid(const TRaster& raster, PyramidBorder borderMode)
    : TBasePyramid(raster.Width(), raster.Height(), raster.BytesPerPixel(), raster.LevelCount(), borderMode) {
    const std::size_t rowBytes = static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Channels());
    if (rowBytes > 0) {
        for (int32_t y = 0; y < Height(); ++y)
            std::memcpy(PixelAddress(0, y, 0), raster.PixelAddress(0, y), rowBytes);
    }
    FillBorders(0);
    for (int32_t level = 1; level < LevelCount(); ++level) {
        Reduce(level);
        FillBorders(level);
    }
}

void TGaussPyramid::Reduce(int32_t level) {
    const auto& w = PyramidKernel();
    const int32_t channels = Channels();
    const unsigned char* fine = LevelBuffer(level - 1);
    const int32_t width = LevelWidth(level);
    // The window's five rows of the finer level, each from its first column;
    // the taps are summed in the same order as ever (rows, then columns).
    const std::ptrdiff_t tapStep = channels;
#ifdef __SSE2__
    // Four outputs at x read the row's bytes from column 2x − 2 on; the load
    // stays inside the bordered row while 2x + kLoadBytes <= its length.
    const int32_t rowLength = LevelWidth(level - 1) + 2 * kKernelRadius;
    const int32_t batched = channels == 1 ? std::max(0, (rowLength - kLoadBytes) / 2 + 1) : 0;
    const int32_t batchEnd = std::min(width, batched) / kLanes * kLanes;
#endif
    for (int32_t y = 0; y < LevelHeight(level); ++y) {
        const unsigned char* rows[kKernelSize];
        for (int r = 0; r < kKernelSize; ++r)
            rows[r] = fine + ElementIndex(-kKernelRadius, 2 * y + r - kKernelRadius, level - 1);
        unsigned char* out = PixelAddress(0, y, level);
        int32_t x = 0;
#ifdef __SSE2__
        for (; x < batchEnd; x += kLanes, out += kLanes) {
            __m128 s = _mm_setzero_ps();
            for (int r = 0; r < kKernelSize; ++r) {
                __m128 taps[kKernelSize];
                RowTaps(rows[r] + 2 * x, taps);
                for (int c = 0; c < kKernelSize; ++c)
                    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[r][c]), taps[c]));
            }
            // ClampSum, lane by lane: clamping first changes nothing the
            // slack and truncation would not give anyway.
            const __m128 clamped = _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), _mm_set1_ps(255.0f));
            const __m128i values = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(kSumSlack)));
            const __m128i words = _mm_packs_epi32(values, values);
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(out, &bytes, kLanes);
        }
#endif
        for (; x < width; ++x, out += channels) {
            const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(2 * x) * channels;
            for (int32_t e = 0; e < channels; ++e) {
                float s = 0;
                for (int r = 0; r < kKernelSize; ++r) {
                    const unsigned char* tap = rows[r] + column + e;
                    for (int c = 0; c < kKernelSize; ++c) s += w[r][c] * tap[c * tapStep];
                }
                out[e] = ClampSum(s);
            }
        }
    }
}

}  // namespace vl
