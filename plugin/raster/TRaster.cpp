// Raster storage, copying with format conversion, fills and the level cache.
// Every loop walks stored pixels only and clips by position first, so no
// operation reads or writes outside the buffers.
#include "raster/TRaster.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vl {
namespace {

// Luminance weights of bytes 0, 1 and 2.
constexpr double kLumaWeight0 = 0.11;
constexpr double kLumaWeight1 = 0.59;
constexpr double kLumaWeight2 = 0.30;

// trunc(b × weight) for every byte b, one table per weight; a run converts
// with three lookups per pixel and no floating point.
struct LumaTables {
    std::array<uint8_t, 256> w0, w1, w2;
    LumaTables() {
        for (int b = 0; b < 256; ++b) {
            w0[b] = static_cast<uint8_t>(b * kLumaWeight0);
            w1[b] = static_cast<uint8_t>(b * kLumaWeight1);
            w2[b] = static_cast<uint8_t>(b * kLumaWeight2);
        }
    }
};
const LumaTables kLuma;

// The same truncated products as (b × multiplier) >> 16, which sixteen-bit
// vector lanes compute eight at a time; the multipliers are checked against
// the double products for every byte at compile time.
constexpr uint32_t kLumaMultiplier0 = 7209;
constexpr uint32_t kLumaMultiplier1 = 38667;
constexpr uint32_t kLumaMultiplier2 = 19661;

constexpr bool MatchesTruncatedProducts(uint32_t multiplier, double weight) {
    for (uint32_t b = 0; b < 256; ++b)
        if ((b * multiplier) >> 16 != static_cast<uint32_t>(b * weight)) return false;
    return true;
}
// Changing a weight or its multiplier alone stops the build here, which keeps the vector path and
// the tables equal byte for byte. For b = 255 and weight 0.11, 255 × 7209 = 1838295, and shifting
// right by 16 gives 28, the same as trunc(28.05).
static_assert(MatchesTruncatedProducts(kLumaMultiplier0, kLumaWeight0));
static_assert(MatchesTruncatedProducts(kLumaMultiplier1, kLumaWeight1));
static_assert(MatchesTruncatedProducts(kLumaMultiplier2, kLumaWeight2));

#ifdef __SSE2__
constexpr int32_t kLumaBlock = 16;

// Luminance of 16 pixels at once; returns the pixels left over.
int32_t LuminanceBlocks(const uint8_t*& pixels, uint8_t*& grey, int32_t count) {
    // pixels and grey are references and move on with each block, so the caller's scalar loop
    // continues exactly where the blocks stop.
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i m0 = _mm_set1_epi16(static_cast<int16_t>(kLumaMultiplier0));
    // 38667 does not fit a signed 16-bit value, so the cast yields a negative lane with the same
    // bits; the unsigned high multiply below reads it as 38667 again. A signed multiply would give
    // wrong results for this weight.
    const __m128i m1 = _mm_set1_epi16(static_cast<int16_t>(kLumaMultiplier1));
    const __m128i m2 = _mm_set1_epi16(static_cast<int16_t>(kLumaMultiplier2));
    // Eight pixels (two loads) as three lanes of bytes widened to 16 bits.
    auto greyOfEight = [&](__m128i a, __m128i b) {
        // The mask leaves values of at most 255 in each 32-bit lane, so the signed pack cannot
        // saturate. The fourth byte of the pixel is never picked up.
        const __m128i b0 = _mm_packs_epi32(_mm_and_si128(a, byteMask), _mm_and_si128(b, byteMask));
        const __m128i b1 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), byteMask),
                                           _mm_and_si128(_mm_srli_epi32(b, 8), byteMask));
        const __m128i b2 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), byteMask),
                                           _mm_and_si128(_mm_srli_epi32(b, 16), byteMask));
        return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(b0, m0), _mm_mulhi_epu16(b1, m1)),
                             _mm_mulhi_epu16(b2, m2));
    };
    for (; count >= kLumaBlock; count -= kLumaBlock, pixels += 4 * kLumaBlock, grey += kLumaBlock) {
        const __m128i* in = reinterpret_cast<const __m128i*>(pixels);
        const __m128i low = greyOfEight(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
        const __m128i high = greyOfEight(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3));
        // Each 16-bit sum is at most 254, so the saturating pack only narrows and never changes a
        // value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(grey), _mm_packus_epi16(low, high));
    }
    return count;
}
#endif

// A row length or row count of zero or less gives 0 bytes; without the test a negative value would
// turn into a huge unsigned size. The factors are widened before multiplying so that the product
// is not formed in 32 bits.
std::size_t ByteCount(int32_t pixelsPerRow, int32_t rows, int32_t bytesPerPixel) {
    if (pixelsPerRow <= 0 || rows <= 0) return 0;
    return static_cast<std::size_t>(pixelsPerRow) * static_cast<std::size_t>(rows) *
           static_cast<std::size_t>(bytesPerPixel);
}

// One byte per pixel into four: g, g, g, 255.
void ExpandGreyRun(const uint8_t* grey, uint8_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t value = OpaqueGrey(grey[i]);
        std::memcpy(pixels + 4 * i, &value, 4);
    }
}

}  // namespace

// Counts the halvings until v drops below 2: 20 goes 10, 5, 2, 1 and gives 4. Zero and negative
// values give 0.
int32_t FloorLog2(int32_t v) {
    int32_t halvings = 0;
    while (v >= 2) {
        v >>= 1;
        ++halvings;
    }
    return halvings;
}

// Each product is truncated before the sum, so white gives 28 + 150 + 76 = 254, not 255. The sum
// therefore always fits the byte.
uint8_t Luminance(const uint8_t* pixel) {
    return static_cast<uint8_t>(kLuma.w0[pixel[0]] + kLuma.w1[pixel[1]] + kLuma.w2[pixel[2]]);
}

// With SSE2, 37 pixels go as two blocks of 16 and the loop does the last 5; without it the loop
// does them all. Both ways give the same bytes.
void LuminanceRun(const uint8_t* pixels, uint8_t* grey, int32_t count) {
#ifdef __SSE2__
    count = LuminanceBlocks(pixels, grey, count);
#endif
    for (int32_t i = 0; i < count; ++i, pixels += 4) grey[i] = Luminance(pixels);
}

TRaster::TRaster(const IntRect& bounds, int32_t bytesPerPixel)
    : TRaster(bounds, bytesPerPixel, 0, bounds.Width()) {}

// data_ is sized from the parameters, not from the members, so its value does not depend on the
// order in which the members are declared. A negative rowLength is stored as 0 and gets no bytes.
TRaster::TRaster(const IntRect& bounds, int32_t bytesPerPixel, int32_t storedLeft, int32_t rowLength)
    : bounds_(bounds),
      height_(bounds.Height()),
      width_(bounds.Width()),
      bytesPerPixel_(bytesPerPixel),
      storedLeft_(storedLeft),
      rowLength_(std::max(rowLength, 0)),
      data_(ByteCount(rowLength, bounds.Height(), bytesPerPixel)) {
    ComputeLevelCount();
}

TRaster::~TRaster() = default;

// The longer of stored row length and height decides: 5 × 20 gives max(2, 4) + 1 = 5 levels. It
// must run again whenever either of them changes, because the level cache is sized from the
// result.
void TRaster::ComputeLevelCount() {
    levelCount_ = std::max(FloorLog2(rowLength_), FloorLog2(height_)) + 1;
}

// Only the position changes. Pixels and built levels are addressed relative to the raster's own
// corner, so they stay valid.
void TRaster::MoveTo(IntPoint topLeft) {
    bounds_ = bounds_.MovedTo(topLeft);
}

void TRaster::OffsetBy(IntPoint offset) {
    bounds_ = bounds_.Offset(offset);
}

// An equal size just moves the raster and keeps its pixels; another size goes through Remake,
// which does not carry the old pixels over.
void TRaster::SetBounds(const IntRect& bounds) {
    if (bounds.Width() == width_ && bounds.Height() == height_)
        bounds_ = bounds;
    else
        Remake(bounds);
}

// The new buffer is made before any member is touched, so an exception from the allocation would
// leave the raster as it was. Afterwards every column is stored, even if the raster held only part
// of its columns before.
void TRaster::Remake(const IntRect& bounds) {
    HostBuffer data(ByteCount(bounds.Width(), bounds.Height(), bytesPerPixel_));
    data_ = std::move(data);
    bounds_ = bounds;
    width_ = bounds.Width();
    height_ = bounds.Height();
    storedLeft_ = 0;
    rowLength_ = std::max(width_, 0);
    // The cached levels have the old dimensions and their vector the old length, so they must go.
    // The count is worked out last because it reads the new rowLength_ and height_.
    DropLevels();
    ComputeLevelCount();
}

void TRaster::DropLevels() {
    levels_.clear();
}

// Writes the last byte of each stored pixel and leaves the others alone. In a one-byte raster that
// byte is the pixel itself, so the whole raster takes the value.
void TRaster::FillAlpha(uint8_t value) {
    const std::size_t count = static_cast<std::size_t>(std::max(StoredPixelCount(), 0));
    if (bytesPerPixel_ == 1) {
        std::memset(data_.data(), value, count);
        return;
    }
    uint8_t* alpha = data_.data() + (bytesPerPixel_ - 1);
    for (std::size_t i = 0; i < count; ++i, alpha += bytesPerPixel_) *alpha = value;
}

// Scales every stored byte, the fourth byte of a pixel included, by factor in 1/256 steps. A
// factor of 0.5 gives k = 128 and turns 200 into 100; 1.5 gives k = 384, and 200 × 384 >> 8 = 300
// wraps to 44 rather than stopping at 255.
void TRaster::ScaleValues(double factor) {
    // The 64-bit product keeps huge factors defined; only the low byte counts.
    const int64_t k = static_cast<int64_t>(factor * 256);
    std::array<uint8_t, 256> scaled;
    for (int b = 0; b < 256; ++b) scaled[b] = static_cast<uint8_t>((b * k) >> 8);
    const std::size_t count = ByteCount(rowLength_, height_, bytesPerPixel_);
    uint8_t* bytes = data_.data();
    std::size_t i = 0;
#ifdef __SSE2__
    // Up to a factor of 1 the product b k stays below 2^16: sixteen bytes at
    // a time in 16-bit lanes, the same bytes as the table's.
    constexpr int64_t kUnitFactor = 256;
    constexpr std::size_t kBytesPerVector = 16;
    // The largest product is 255 × 256 = 65280, which fits an unsigned 16-bit lane. The bytes left
    // after the last full vector go through the table below.
    if (k >= 0 && k <= kUnitFactor) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i factorWords = _mm_set1_epi16(static_cast<int16_t>(k));
        for (; i + kBytesPerVector <= count; i += kBytesPerVector) {
            auto* group = reinterpret_cast<__m128i*>(bytes + i);
            const __m128i values = _mm_loadu_si128(group);
            const __m128i low =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(values, zero), factorWords), 8);
            const __m128i high =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(values, zero), factorWords), 8);
            _mm_storeu_si128(group, _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; i < count; ++i) bytes[i] = scaled[bytes[i]];
}

void TRaster::FillRect(uint32_t value, const IntRect& rect) {
    // rect is in the same coordinates as the bounds; from here on the area is relative to the
    // raster's corner, as PixelAddress and the stored column limits expect.
    IntRect local = rect.Intersect(bounds_).Offset(-bounds_.TopLeft());
    local.left = std::max(local.left, StoredLeft());
    local.right = std::min(local.right, StoredRight());
    if (local.IsEmpty()) return;
    const int32_t count = local.Width();
    if (bytesPerPixel_ == 1) {
        const uint8_t byte = static_cast<uint8_t>(value);
        // When the area spans the whole stored row, its rows follow each other in memory without a
        // gap and one memset covers them all.
        if (count == rowLength_) {
            std::memset(PixelAddress(local.left, local.top), byte,
                        static_cast<std::size_t>(count) * local.Height());
            return;
        }
        for (int32_t y = local.top; y < local.bottom; ++y)
            std::memset(PixelAddress(local.left, y), byte, static_cast<std::size_t>(count));
        return;
    }
    uint8_t pattern[4];
    // The lowest byte of value goes first, whatever the machine's byte order: 0x40302010 is stored
    // as 0x10, 0x20, 0x30, 0x40.
    for (int i = 0; i < 4; ++i) pattern[i] = static_cast<uint8_t>(value >> (8 * i));
    for (int32_t y = local.top; y < local.bottom; ++y) {
        uint8_t* pixel = PixelAddress(local.left, y);
        for (int32_t x = 0; x < count; ++x, pixel += bytesPerPixel_)
            std::memcpy(pixel, pattern, static_cast<std::size_t>(std::min(bytesPerPixel_, 4)));
    }
}

// Both rasters are matched by position, not by corner. With the source at x = 10 and this raster
// at x = 4, an area starting at 10 reads source column 0 and writes column 6 here. Pixels outside
// the clip or outside either raster's stored part keep their values.
void TRaster::CopyFrom(const TRaster& source, const IntRect& clip) {
    const IntRect area = clip.Intersect(source.StoredBounds()).Intersect(StoredBounds());
    if (area.IsEmpty()) return;
    const IntPoint from = area.TopLeft() - source.bounds_.TopLeft();
    const IntPoint to = area.TopLeft() - bounds_.TopLeft();
    const int32_t count = area.Width();
    for (int32_t row = 0; row < area.Height(); ++row) {
        const uint8_t* src = source.PixelAddress(from.x, from.y + row);
        uint8_t* dst = PixelAddress(to.x, to.y + row);
        // Equal pixel sizes copy unchanged. The two other branches assume that one side has one
        // byte per pixel and the other four.
        if (source.bytesPerPixel_ == bytesPerPixel_)
            std::memmove(dst, src, static_cast<std::size_t>(count) * bytesPerPixel_);
        else if (source.bytesPerPixel_ == 1)
            ExpandGreyRun(src, dst, count);
        else
            LuminanceRun(src, dst, count);
    }
}

// A plain TRaster draws nothing; types that can be drawn override these three.
void TRaster::MapInto(TQuadMap&, TImage&) const {}
void TRaster::MapIntoBilinear(TQuadMap&, TImage&) const {}
void TRaster::MapIntoFiltered(TQuadMap&, TImage&) const {}

// Null means that the type offers no level rasters, so callers holding a TRaster must test the
// result.
HostPtr<TRaster> TRaster::LevelAsRaster(int32_t) const {
    return nullptr;
}

int32_t TRaster::ClampToStoredLeft(int32_t x) const {
    return x;
}
int32_t TRaster::ClampToStoredRight(int32_t x) const {
    return x;
}

HostPtr<TRaster> TRaster::NewMask(const IntRect& rect) const {
    return HostPtr<TRaster>(new TRaster(rect, 1));
}

// Levels are built on first request, so even this const call may change levels_, and it takes no
// lock. Level 0 is the raster's own data and never enters the cache.
const uint8_t* TRaster::LevelData(int32_t level) const {
    level = std::clamp(level, 0, levelCount_ - 1);
    if (level == 0) return data_.data();
    BuildLevels(level);
    return levels_[static_cast<std::size_t>(level)].data();
}

const uint8_t* TRaster::LevelPixelAddress(int32_t x, int32_t y, int32_t level) const {
    // Clamping here, before the offset is worked out, keeps the row length and the buffer from
    // LevelData on the same level.
    level = std::clamp(level, 0, levelCount_ - 1);
    const std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(bytesPerPixel_) *
        (static_cast<std::ptrdiff_t>(LevelRowLength(level)) * y + (x - StoredLeft()));
    return LevelData(level) + offset;
}

// Each level is the 2 × 2 box average of the one below, per byte; an odd last
// column or row is dropped, and a dimension of 1 pairs a pixel with itself.
void TRaster::BuildLevels(int32_t upTo) const {
    // The vector gets its full length at once, so later levels do not move the buffers already
    // built. Entry 0 stays unused because level 0 lives in data_.
    if (levels_.empty()) levels_.resize(static_cast<std::size_t>(levelCount_));
    const int32_t bpp = bytesPerPixel_;
    // Runs upwards because each level reads the one below; levels that exist already are kept.
    for (int32_t level = 1; level <= upTo; ++level) {
        HostBuffer& target = levels_[static_cast<std::size_t>(level)];
        if (target) continue;
        const int32_t width = LevelRowLength(level), height = LevelHeight(level);
        HostBuffer built(ByteCount(width, height, bpp));
        // An empty raster has no pixels to average, so the level is zeroed instead of reading
        // below.
        if (StoredPixelCount() <= 0) {
            std::memset(built.data(), 0, built.size());
            target = std::move(built);
            continue;
        }
        const uint8_t* below =
            level == 1 ? data_.data() : levels_[static_cast<std::size_t>(level - 1)].data();
        const int32_t belowWidth = LevelRowLength(level - 1), belowHeight = LevelHeight(level - 1);
        const std::size_t belowStride = static_cast<std::size_t>(belowWidth) * bpp;
        // A step of 0 makes the right or lower neighbour the pixel itself. In a level one column
        // wide, a above b is thus averaged as (a + a + b + b) >> 2, with no read past the row.
        const int32_t columnStep = belowWidth > 1 ? bpp : 0;
        const std::size_t rowStep = belowHeight > 1 ? belowStride : 0;
        uint8_t* out = built.data();
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* top = below + static_cast<std::size_t>(2 * y) * belowStride;
            const uint8_t* bottom = top + rowStep;
            for (int32_t x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(2 * x) * bpp;
                for (int32_t c = 0; c < bpp; ++c) {
                    // The four bytes add up as int, at most 1020, and the shift truncates: 10, 11,
                    // 11, 11 sum to 43 and give 10.
                    const std::size_t i = at + c;
                    *out++ = static_cast<uint8_t>(
                        (top[i] + top[i + columnStep] + bottom[i] + bottom[i + columnStep]) >> 2);
                }
            }
        }
        // The level enters the cache only once it is complete, since a filled entry is taken as
        // finished by the test at the top of the loop.
        target = std::move(built);
    }
}

}  // namespace vl
