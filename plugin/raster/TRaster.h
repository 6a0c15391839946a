// The system's in-memory picture: one byte per pixel (grey, mask, coverage)
// or four (three colour bytes, then alpha). A raster carries its position:
// bounds are in the frame of whatever it belongs to, so rasters are overlapped
// and copied into one another by position alone. Local coordinates are
// relative to bounds' top-left corner.
//
// A raster may store only a strip of its columns (the sliced variants): local
// columns still run from 0 to width, but only StoredLeft() <= x < StoredRight()
// exist in the buffer. Every operation here restricts itself to stored pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TImage;
class TQuadMap;
struct DoubleLine;

// How often v can be halved while the halved value stays non-zero: 0 for
// v < 2, 1 for 2..3, 2 for 4..7 and so on.
int32_t FloorLog2(int32_t v);

// Grey value of one four-byte pixel: trunc(b0 × 0.11) + trunc(b1 × 0.59) +
// trunc(b2 × 0.30), each product in double precision. At most 254.
uint8_t Luminance(const uint8_t* pixel);

// Converts count four-byte pixels into count grey bytes by Luminance.
void LuminanceRun(const uint8_t* pixels, uint8_t* grey, int32_t count);

// The packed four-byte pixel a grey value g stands for: g, g, g, alpha 255.
constexpr uint32_t OpaqueGrey(uint8_t g) {
    return 0xFF000000u | (g * 0x010101u);
}

class TRaster : public THostObject {
public:
    // Allocates height × width × bytesPerPixel bytes, not initialised.
    TRaster(const IntRect& bounds, int32_t bytesPerPixel);
    virtual ~TRaster();
    TRaster(const TRaster&) = delete;
    TRaster& operator=(const TRaster&) = delete;

    IntRect GetBounds() const { return bounds_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Moves bounds so that its top-left corner becomes topLeft.
    void MoveTo(IntPoint topLeft);
    void OffsetBy(IntPoint offset);
    // Takes new bounds; a change of size reallocates the buffer (contents not
    // kept) and drops the level cache. Sliced rasters ignore it.
    virtual void SetBounds(const IntRect& bounds);

    // Sets the coverage byte of every stored pixel: the pixel itself for one
    // byte, byte 3 for four.
    virtual void FillAlpha(uint8_t value);
    // Every byte b (alpha included) becomes (b × trunc(factor × 256)) >> 8,
    // low eight bits kept: factors above 1 wrap instead of saturating.
    virtual void ScaleValues(double factor);
    // Fills rect (this raster's frame, clipped to bounds) with the low
    // BytesPerPixel() bytes of value in little-endian order.
    virtual void FillRect(uint32_t value, const IntRect& rect);
    // Copies clip ∩ source bounds ∩ own bounds from source, by position.
    // Same format: bytes; one byte into four: g, g, g, 255; four into one:
    // Luminance. Only columns stored on both sides take part.
    void CopyFrom(const TRaster& source, const IntRect& clip = kAllRect);

    // Overlap masks and alpha ramps (defined in OverlapMasks.cpp).
    // overlap = a ∩ b bounds; aLocal, bLocal = overlap relative to a's and
    // b's top-left; selfInOverlap = own bounds relative to overlap's top-left.
    void GetOverlapRects(const TRaster& a, const TRaster& b, IntRect& aLocal, IntRect& bLocal,
                         IntRect& selfInOverlap, IntRect& overlap) const;
    // The same on plain rectangles, with self standing for this raster's bounds.
    static void GetOverlapRects(const IntRect& a, const IntRect& b, const IntRect& self, IntRect& aLocal,
                                IntRect& bLocal, IntRect& selfInOverlap, IntRect& overlap);
    // How many corners of c lie inside o (left <= x < right, top <= y <
    // bottom), with their bits in cornerBits: top-left 1, top-right 2,
    // bottom-right 4, bottom-left 8. -1 when they do not overlap; 0 when c
    // lies wholly inside o.
    static int32_t CornersInside(const IntRect& o, const IntRect& c, int32_t& cornerBits);
    // Fills this mask over the overlap of a and b with a linear feather ramp:
    // 255 on a's side, 0 on b's; a ramp of width w runs over 2w pixels.
    void MakeRampMask(const IntRect& a, const IntRect& b, int32_t width);
    // Fades this four-byte raster's alpha inside its overlap with other, or
    // only where that overlap meets clip (each pixel fades as it would with
    // the whole overlap).
    void FeatherAlpha(const TRaster& other, int32_t width, const IntRect& clip = kAllRect);
    // Fades alpha across the seam line, row by row from start.y to end.y.
    void FadeAlongLine(const DoubleLine& seam, IntPoint start, IntPoint end, double x0, double dxPerRow,
                       int32_t side, int32_t width, bool clearAbove);

    // Draws this raster through map into image: nearest, bilinear and
    // level-filtered samples. A plain TRaster draws nothing.
    virtual void MapInto(TQuadMap& map, TImage& image) const;
    virtual void MapIntoBilinear(TQuadMap& map, TImage& image) const;
    virtual void MapIntoFiltered(TQuadMap& map, TImage& image) const;

    // A new raster of the same kind at (0, 0) holding level L of the level
    // cache; the caller owns it. A plain TRaster returns none.
    virtual HostPtr<TRaster> LevelAsRaster(int32_t level) const;

    int32_t BytesPerPixel() const { return bytesPerPixel_; }
    // Address of the stored pixel at local (x, y); x must be a stored column.
    uint8_t* PixelAddress(int32_t x, int32_t y) { return data_.data() + PixelOffset(x, y); }
    const uint8_t* PixelAddress(int32_t x, int32_t y) const { return data_.data() + PixelOffset(x, y); }
    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    int32_t StoredPixelCount() const { return rowLength_ * height_; }
    // Stored pixels per row.
    int32_t RowLength() const { return rowLength_; }
    // The stored column range, local: [StoredLeft(), StoredRight()).
    int32_t StoredLeft() const { return storedLeft_; }
    int32_t StoredRight() const { return storedLeft_ + rowLength_; }
    // The stored columns in the frame of bounds.
    IntRect StoredBounds() const {
        return {bounds_.left + StoredLeft(), bounds_.top, bounds_.left + StoredRight(), bounds_.bottom};
    }
    // A plain raster returns x; a sliced one clamps it into its stored range.
    virtual int32_t ClampToStoredLeft(int32_t x) const;
    virtual int32_t ClampToStoredRight(int32_t x) const;

    // Level L of the level cache: level 0 is the pixel buffer, each further
    // level the 2 × 2 box average of the one below, built on first use up to
    // the level asked for. Levels above the top (1 × 1) level are the top
    // level. Address of local pixel (x, y) of level L. The cache is not
    // updated when pixels change: use it only on final rasters.
    const uint8_t* LevelPixelAddress(int32_t x, int32_t y, int32_t level) const;
    // The buffer of level L (built if needed): LevelHeight(L) rows of
    // LevelRowLength(L) pixels, starting at stored column StoredLeft().
    const uint8_t* LevelData(int32_t level) const;
    int32_t LevelCount() const { return levelCount_; }
    // Stored width and height of level L: at least 1.
    int32_t LevelRowLength(int32_t level) const { return LevelSize(rowLength_, level); }
    int32_t LevelHeight(int32_t level) const { return LevelSize(height_, level); }
    // Releases every level the cache built; a later use builds them again.
    void DropLevels();

    // A new one-byte raster over rect (a plain TRaster); the caller owns it.
    virtual HostPtr<TRaster> NewMask(const IntRect& rect) const;

protected:
    // A raster storing the local columns [storedLeft, storedLeft + rowLength).
    TRaster(const IntRect& bounds, int32_t bytesPerPixel, int32_t storedLeft, int32_t rowLength);

    // Re-makes the raster with new bounds storing every column, a new
    // uninitialised buffer and no level cache.
    void Remake(const IntRect& bounds);

    static int32_t LevelSize(int32_t size, int32_t level) {
        constexpr int32_t kDeepestShift = 31;
        const int32_t shifted = size >> std::clamp(level, 0, kDeepestShift);
        return shifted > 1 ? shifted : 1;
    }

private:
    std::ptrdiff_t PixelOffset(int32_t x, int32_t y) const {
        return static_cast<std::ptrdiff_t>(bytesPerPixel_) *
               (static_cast<std::ptrdiff_t>(rowLength_) * y - storedLeft_ + x);
    }
    void ComputeLevelCount();
    void BuildLevels(int32_t upTo) const;

    IntRect bounds_;
    int32_t height_ = 0;
    int32_t width_ = 0;
    int32_t levelCount_ = 1;
    int32_t bytesPerPixel_ = 1;
    int32_t storedLeft_ = 0;
    int32_t rowLength_ = 0;
    HostBuffer data_;
    // Built lazily by LevelPixelAddress; entry 0 stays empty (level 0 is data_).
    mutable HostVector<HostBuffer> levels_;
};

}  // namespace vl
