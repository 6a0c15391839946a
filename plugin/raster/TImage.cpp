// The canvas picture. Every operation clips to the picture's bounds and to
// the stored pixels of the raster it reads, so callers' rectangles never
// reach outside either buffer.
#include "raster/TImage.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "raster/TRaster.h"

namespace vl {
namespace {

constexpr int32_t kAlphaShift = 24;
constexpr uint32_t kAlphaMask = 0xFF000000u;

std::size_t PixelBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

int32_t Byte(uint32_t value, int shift) {
    return static_cast<int32_t>((value >> shift) & 0xFF);
}

// d + ((s − d) × t >> 8), the weighted mix of two bytes.
uint32_t Mix(int32_t d, int32_t s, int32_t t) {
    return static_cast<uint32_t>((d + (((s - d) * t) >> 8)) & 0xFF);
}

// Reads pixel x of a raster row as a packed value: four-byte pixels as they
// are, one-byte pixels as opaque grey.
uint32_t PackedPixel(const uint8_t* row, int32_t x, int32_t bytesPerPixel) {
    if (bytesPerPixel == 1) return OpaqueGrey(row[x]);
    uint32_t value;
    std::memcpy(&value, row + 4 * static_cast<std::size_t>(x), 4);
    return value;
}

// Lays source over picture pixel d by the source's alpha.
uint32_t Over(uint32_t d, uint32_t s) {
    const int32_t a = static_cast<int32_t>(s >> kAlphaShift);
    if (a == 0) return d;
    if ((d >> kAlphaShift) == 0) return (s & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << kAlphaShift);
    if (a == 255) return (s & 0x00FFFFFFu) | kAlphaMask;
    uint32_t result = kAlphaMask;
    for (int shift = 0; shift < kAlphaShift; shift += 8)
        result |= Mix(Byte(d, shift), Byte(s, shift), a) << shift;
    return result;
}

#ifdef __SSE2__
constexpr int32_t kPixelsPerVector = 4;

// A mask of the lanes whose alpha byte equals alpha.
__m128i AlphaEquals(__m128i pixels, int32_t alpha) {
    return _mm_cmpeq_epi32(_mm_srli_epi32(pixels, kAlphaShift), _mm_set1_epi32(alpha));
}

bool AllLanes(__m128i mask) {
    return _mm_movemask_epi8(mask) == 0xFFFF;
}

// The lanes of a where mask is set, the lanes of b elsewhere.
__m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Over for four pixels, lane for lane the same as Over. The mix
// d + ((s - d) a >> 8) equals (d (256 - a) + s a) >> 8, which stays below
// 2^16 and so is worked out in 16-bit lanes.
__m128i OverVector(__m128i d, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_srli_epi32(s, kAlphaShift);
    const __m128i alphaPairs = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i full = _mm_set1_epi16(256);
    const auto mix = [&](__m128i dWords, __m128i sWords, __m128i a) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(dWords, _mm_sub_epi16(full, a)), _mm_mullo_epi16(sWords, a)), 8);
    };
    const __m128i low = mix(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero),
                            _mm_unpacklo_epi32(alphaPairs, alphaPairs));
    const __m128i high = mix(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero),
                             _mm_unpackhi_epi32(alphaPairs, alphaPairs));
    const __m128i mixed =
        _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int32_t>(kAlphaMask)));
    const __m128i takeSource = _mm_or_si128(_mm_cmpeq_epi32(_mm_srli_epi32(d, kAlphaShift), zero),
                                            _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255)));
    return Select(_mm_cmpeq_epi32(alpha, zero), d, Select(takeSource, s, mixed));
}
#endif

// Over for a row of count four-byte source pixels. Groups of four that are
// all opaque are copied and groups that are all transparent skipped, which
// is what Over does with each of their pixels.
void CompositeFourByteRow(uint32_t* dst, const uint8_t* src, int32_t count) {
    int32_t x = 0;
#ifdef __SSE2__
    for (; x + kPixelsPerVector <= count; x += kPixelsPerVector) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        if (AllLanes(AlphaEquals(pixels, 255))) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), pixels);
        } else if (!AllLanes(AlphaEquals(pixels, 0))) {
            __m128i* target = reinterpret_cast<__m128i*>(dst + x);
            _mm_storeu_si128(target, OverVector(_mm_loadu_si128(target), pixels));
        }
    }
#endif
    for (; x < count; ++x) dst[x] = Over(dst[x], PackedPixel(src, x, 4));
}

// Pixel of alpha 1..254 blended toward colour by t = 255 − alpha.
uint32_t Flattened(uint32_t pixel, uint32_t colour) {
    const int32_t alpha = static_cast<int32_t>(pixel >> kAlphaShift);
    if (alpha == 0 || alpha == 255) return pixel;
    const int32_t t = 255 - alpha;
    uint32_t result = pixel & kAlphaMask;
    for (int shift = 0; shift < kAlphaShift; shift += 8)
        result |= Mix(Byte(pixel, shift), Byte(colour, shift), t) << shift;
    return result;
}

// FlattenOnColour for a row; groups of four with only alpha 0 or 255 are
// left as they are.
void FlattenRow(uint32_t* pixel, int32_t count, uint32_t colour) {
    int32_t x = 0;
#ifdef __SSE2__
    for (; x + kPixelsPerVector <= count; x += kPixelsPerVector) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + x));
        if (AllLanes(_mm_or_si128(AlphaEquals(pixels, 0), AlphaEquals(pixels, 255)))) continue;
        for (int32_t k = x; k < x + kPixelsPerVector; ++k) pixel[k] = Flattened(pixel[k], colour);
    }
#endif
    for (; x < count; ++x) pixel[x] = Flattened(pixel[x], colour);
}

}  // namespace

TImage::TImage(int32_t width, int32_t height)
    : bounds_{0, 0, std::max(width, 0), std::max(height, 0)}, pixels_(PixelBytes(width, height)) {
    Clear();
}

TImage::~TImage() = default;

void TImage::SetViewRect(const IntRect& rect) {
    const int32_t width = std::max(rect.Width(), 0), height = std::max(rect.Height(), 0);
    if (width != Width() || height != Height()) {
        pixels_ = width > 0 && height > 0 ? HostBuffer(PixelBytes(width, height)) : HostBuffer();
        bounds_ = IntRect{0, 0, width, height};
        Clear();
    }
    flag_ = false;
}

void TImage::Clear() {
    FillImageRect(bounds_, kEmptyPixel);
}

void TImage::FillImageRect(const IntRect& rect, uint32_t colour) {
    const IntRect area = rect.Intersect(bounds_);
    if (area.IsEmpty()) return;
    for (int32_t y = area.top; y < area.bottom; ++y)
        std::fill_n(PixelAddress(area.left, y), area.Width(), colour);
}

void TImage::ScrollRect(const IntRect& rect, IntPoint offset) {
    const IntRect to = rect.Intersect(bounds_).Offset(offset).Intersect(bounds_);
    if (to.IsEmpty()) return;
    const IntRect from = to.Offset(-offset);
    const std::size_t rowBytes = static_cast<std::size_t>(to.Width()) * 4;
    // Moving down copies the bottom row first; memmove settles each row.
    const bool bottomUp = offset.y > 0;
    for (int32_t i = 0; i < to.Height(); ++i) {
        const int32_t row = bottomUp ? to.Height() - 1 - i : i;
        std::memmove(PixelAddress(to.left, to.top + row), PixelAddress(from.left, from.top + row), rowBytes);
    }
}

void TImage::DrawRaster(const TRaster& raster) {
    DrawRasterPart(raster, kAllRect);
}

void TImage::DrawRasterPart(const TRaster& raster, const IntRect& rect) {
    const IntRect overlap = raster.GetBounds().Intersect(bounds_).Intersect(rect);
    CopyRaster(raster, overlap.Offset(-raster.GetBounds().TopLeft()), overlap);
}

void TImage::PasteRaster(const TRaster& raster) {
    CompositeRect(raster, kAllRect);
}

void TImage::CompositeRect(const TRaster& raster, const IntRect& rect) {
    const IntRect overlap = raster.GetBounds().Intersect(bounds_).Intersect(rect);
    CompositeRaster(raster, overlap.Offset(-raster.GetBounds().TopLeft()), overlap);
}

namespace {

// The part of sourceRect (raster-local) that the raster stores and whose
// image at target lies inside the picture; returns the clipped source and
// moves target to its new top-left.
IntRect ClipTransfer(const TRaster& raster, const IntRect& sourceRect, IntPoint& target,
                     const IntRect& picture) {
    IntRect source =
        sourceRect.Intersect(IntRect{raster.StoredLeft(), 0, raster.StoredRight(), raster.Height()});
    const IntPoint shift = target - sourceRect.TopLeft();
    source = source.Offset(shift).Intersect(picture).Offset(-shift);
    target = source.TopLeft() + shift;
    return source;
}

// Walks the rows of raster's sourceRect that land in image with sourceRect's
// top-left at target's: transfer(picture row, raster row, width, bytes per
// raster pixel) does each row's work.
template <class RowTransfer>
void TransferRows(TImage& image, const TRaster& raster, const IntRect& sourceRect, const IntRect& target,
                  RowTransfer transfer) {
    if (sourceRect.IsEmpty() || target.IsEmpty()) return;
    IntPoint to = target.TopLeft();
    const IntRect source = ClipTransfer(raster, sourceRect, to, image.GetViewRect());
    if (source.IsEmpty()) return;
    const int32_t bpp = raster.BytesPerPixel();
    for (int32_t row = 0; row < source.Height(); ++row)
        transfer(image.PixelAddress(to.x, to.y + row), raster.PixelAddress(source.left, source.top + row),
                 source.Width(), bpp);
}

}  // namespace

void TImage::CopyRaster(const TRaster& raster, const IntRect& sourceRect, const IntRect& target) {
    TransferRows(*this, raster, sourceRect, target,
                 [](uint32_t* dst, const uint8_t* src, int32_t width, int32_t bpp) {
                     if (bpp == 4) {
                         std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
                         return;
                     }
                     for (int32_t x = 0; x < width; ++x) dst[x] = PackedPixel(src, x, bpp);
                 });
}

void TImage::CompositeRaster(const TRaster& raster, const IntRect& sourceRect, const IntRect& target) {
    TransferRows(*this, raster, sourceRect, target,
                 [](uint32_t* dst, const uint8_t* src, int32_t width, int32_t bpp) {
                     if (bpp == 4) {
                         CompositeFourByteRow(dst, src, width);
                         return;
                     }
                     for (int32_t x = 0; x < width; ++x) dst[x] = Over(dst[x], PackedPixel(src, x, bpp));
                 });
}

void TImage::FlattenOnColour(const IntRect& rect, uint32_t colour) {
    const IntRect area = rect.Intersect(bounds_);
    if (area.IsEmpty()) return;
    for (int32_t y = area.top; y < area.bottom; ++y)
        FlattenRow(PixelAddress(area.left, y), area.Width(), colour);
}

void TImage::Show(const IntRect&, const IntRect&) {}

}  // namespace vl
