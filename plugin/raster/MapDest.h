// Where a warp writes: a write cursor positioned at the start of each
// destination span, then one Put per pixel. The warp loops call these
// through the concrete classes, so the per-pixel Put is inlined; the virtual
// interface serves callers that hold any destination.
//
// A destination does not own what it writes to and lives for one warp. The
// warp loops may also hand over four values at once (PutFour, lanes in
// order), which writes exactly what four Puts would.
#pragma once

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "geometry/IntPoint.h"
#include "raster/TImage.h"
#include "raster/TRaster.h"

namespace vl {

class TMapDest {
public:
    virtual ~TMapDest() = default;
    // Positions the write cursor at destination pixel (x, y).
    virtual void StartRow(int32_t x, int32_t y) = 0;
    // Writes one pixel at the cursor and advances the cursor by one pixel.
    virtual void Put(uint32_t value) = 0;
};

// A four-byte raster whose pixel (x − origin.x, y − origin.y) receives
// destination pixel (x, y); stores the packed value.
class TRasterMapDest final : public TMapDest {
public:
    TRasterMapDest(TRaster& raster, IntPoint origin) : raster_(raster), origin_(origin) {}
    void StartRow(int32_t x, int32_t y) override {
        cursor_ = raster_.PixelAddress(x - origin_.x, y - origin_.y);
    }
    void Put(uint32_t value) override {
        StorePixel(cursor_, value);
        cursor_ += 4;
    }
#ifdef __SSE2__
    // Lanes hold little-endian pixels, as StorePixel writes them.
    void PutFour(__m128i values) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor_), values);
        cursor_ += 16;
    }
#endif

private:
    static void StorePixel(uint8_t* at, uint32_t value) {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
        at[2] = static_cast<uint8_t>(value >> 16);
        at[3] = static_cast<uint8_t>(value >> 24);
    }

    TRaster& raster_;
    IntPoint origin_;
    uint8_t* cursor_ = nullptr;
};

// The same for a one-byte raster; stores the low byte.
class TMonoRasterMapDest final : public TMapDest {
public:
    TMonoRasterMapDest(TRaster& raster, IntPoint origin) : raster_(raster), origin_(origin) {}
    void StartRow(int32_t x, int32_t y) override {
        cursor_ = raster_.PixelAddress(x - origin_.x, y - origin_.y);
    }
    void Put(uint32_t value) override { *cursor_++ = static_cast<uint8_t>(value); }
#ifdef __SSE2__
    void PutFour(__m128i values) {
        const __m128i lowBytes = _mm_and_si128(values, _mm_set1_epi32(0xFF));
        const __m128i words = _mm_packs_epi32(lowBytes, lowBytes);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(cursor_, &bytes, 4);
        cursor_ += 4;
    }
#endif

private:
    TRaster& raster_;
    IntPoint origin_;
    uint8_t* cursor_ = nullptr;
};

// An image, composited by the value's alpha a: 0 leaves the pixel, 255
// stores the value, otherwise each colour byte becomes dst + ((src − dst) × a
// >> 8) and the image's alpha stays.
class TImageMapDest : public TMapDest {
public:
    explicit TImageMapDest(TImage& image) : image_(image) {}
    void StartRow(int32_t x, int32_t y) override { cursor_ = image_.PixelAddress(x, y); }
    void Put(uint32_t value) override { Composite(cursor_++, value); }
#ifdef __SSE2__
    void PutFour(__m128i values) {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), values);
        for (uint32_t value : lanes) Composite(cursor_++, value);
    }
#endif

    static void Composite(uint32_t* pixel, uint32_t value) {
        const int32_t alpha = static_cast<int32_t>(value >> 24);
        if (alpha == 0) return;
        if (alpha == 255) {
            *pixel = value;
            return;
        }
        uint32_t result = *pixel & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t dst = static_cast<int32_t>((*pixel >> shift) & 0xFF);
            const int32_t src = static_cast<int32_t>((value >> shift) & 0xFF);
            result |= static_cast<uint32_t>((dst + (((src - dst) * alpha) >> 8)) & 0xFF) << shift;
        }
        *pixel = result;
    }

protected:
    TImage& image_;
    uint32_t* cursor_ = nullptr;
};

// An image receiving one-byte values (the low byte) as opaque grey.
class TMonoImageMapDest final : public TImageMapDest {
public:
    explicit TMonoImageMapDest(TImage& image) : TImageMapDest(image) {}
    void Put(uint32_t value) override { *cursor_++ = OpaqueGrey(static_cast<uint8_t>(value)); }
#ifdef __SSE2__
    void PutFour(__m128i values) {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), values);
        for (uint32_t value : lanes) Put(value);
    }
#endif
};

}  // namespace vl
