// Runs of one alpha value in four-byte pixels: writing one, the colour bytes
// kept (where whole rows of alpha are restored or cleared), and measuring
// one (where alpha is coded as runs).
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

// How many of the first limit pixels (four bytes each) have alpha value.
inline int32_t AlphaRunLength(const uint8_t* pixels, uint8_t value, int32_t limit) {
    constexpr int32_t kBytesPerPixel = 4;
    constexpr int32_t kAlphaByte = 3;
    int32_t length = 0;
#ifdef __SSE2__
    // Four pixels a load: their alpha bytes compared at once.
    constexpr int32_t kPixelsPerLoad = 4;
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int32_t>(0xFFu << (8 * kAlphaByte)));
    const __m128i wanted = _mm_set1_epi32(static_cast<int32_t>(uint32_t{value} << (8 * kAlphaByte)));
    while (length + kPixelsPerLoad <= limit) {
        const __m128i four =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + kBytesPerPixel * length));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alphaBytes), wanted)) != 0xFFFF) break;
        length += kPixelsPerLoad;
    }
#endif
    while (length < limit && pixels[kBytesPerPixel * static_cast<std::size_t>(length) + kAlphaByte] == value)
        ++length;
    return length;
}

}  // namespace vl
