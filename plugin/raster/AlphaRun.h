// Writing one alpha value into a run of four-byte pixels, the colour bytes
// kept: used where whole rows of alpha are restored or cleared.
#pragma once

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vl {

// Stores value in byte 3 of count consecutive four-byte pixels from pixel,
// four pixels at a time where it can.
inline void SetAlphaRun(uint8_t* pixel, int32_t count, uint8_t value) {
    constexpr int32_t kBytesPerPixel = 4;
    constexpr int32_t kAlphaByte = 3;
    int32_t i = 0;
#ifdef __SSE2__
    constexpr int32_t kPixelsPerVector = 4;
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(value) << 24));
    for (; i + kPixelsPerVector <= count; i += kPixelsPerVector, pixel += kBytesPerPixel * kPixelsPerVector) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel),
                         _mm_or_si128(_mm_and_si128(pixels, colour), alpha));
    }
#endif
    for (; i < count; ++i, pixel += kBytesPerPixel) pixel[kAlphaByte] = value;
}

}  // namespace vl
