// A multiresolution picture: level 0 is the picture, each further level half
// the size of the one below (width >> L, height >> L). Every level buffer
// carries a border of two pixels on each side, so that the 5 × 5 smoothing
// window never needs a bounds test: pixel (x, y) of level L, for
// −2 <= x < w(L) + 2 and −2 <= y < h(L) + 2, starts at element
// ((y + 2) × (w(L) + 4) + x + 2) × channels. Scratch buffers of a level's
// geometry use the same layout.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"

namespace vl {

// How a level's border is filled (the alpha channel, index 3 of a pyramid of
// two or more channels, always repeats its edge).
enum class PyramidBorder : int32_t {
    kExtrapolate = 0,  // 2 × edge − inner, clamped to 0..255
    kMidGrey = 1,      // 128
    kRepeatEdge = 2,   // the edge pixel
};

// The 5 × 5 smoothing weights k[r] × k[c] of k = (0.05, 0.25, 0.4, 0.25,
// 0.05), in single precision; computed on first use.
const float (&PyramidKernel())[5][5];

template <class T>
class TBasePyramid : public THostObject {
public:
    using Buffer = HostVector<T>;

    virtual ~TBasePyramid() = default;
    TBasePyramid(const TBasePyramid&) = delete;
    TBasePyramid& operator=(const TBasePyramid&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t LevelCount() const { return levelCount_; }
    int32_t Channels() const { return channels_; }
    PyramidBorder BorderMode() const { return borderMode_; }
    int32_t LevelWidth(int32_t level) const { return width_ >> level; }
    int32_t LevelHeight(int32_t level) const { return height_ >> level; }
    // Elements of a bordered buffer of level L's geometry.
    std::size_t BorderedSize(int32_t level) const;

    // Address of pixel (x, y) in a bordered buffer of level L's geometry;
    // without a buffer, in the level's own.
    T* PixelAddress(int32_t x, int32_t y, int32_t level, T* buffer = nullptr);
    const T* LevelPixelAddress(int32_t x, int32_t y, int32_t level) const;

    // Fills the two-pixel border of the level's own buffer, or of a buffer
    // of that level's geometry: columns first (from edge column and inner
    // column k for k = 1, 2), then rows over the full bordered width.
    void FillBorders(int32_t level);
    void FillBordersOf(int32_t level, T* buffer) const;
    // Fills count border pixels (stride pixels apart) from the edge and
    // inner pixels at the same steps, per element by the border mode.
    void ExtrapolateRun(T* out, const T* edge, const T* inner, int32_t count, std::ptrdiff_t stride) const;

    // Writes the expansion of source (level L geometry, border filled) into
    // destination at level L − 1 geometry: with bordered, a bordered buffer
    // whose border is then filled; without, w(L − 1) × h(L − 1) pixels row
    // after row.
    void Expand(int32_t level, const T* source, T* destination, bool bordered) const;
    // Level L (>= 1) expanded into a new unbordered buffer of level L − 1's
    // size; the caller owns it.
    Buffer ExpandLevel(int32_t level) const;
    // Level L (>= 1) expanded step by step to a new bordered buffer of level
    // 0's geometry; the caller owns it.
    Buffer ExpandToBase(int32_t level) const;

protected:
    static constexpr int kKernelSize = 5;
    static constexpr int kKernelRadius = 2;

    // The single-precision kernel weights sum to a little less than 1, so a
    // flat picture of value v would sum to just below v and truncate to
    // v − 1, darkening every level. Sums this close below a whole number
    // count as that number.
    static constexpr float kSumSlack = 1.0f / 1024;

    // A smoothing sum as an element: 0 below 0, 255 above 255, else
    // truncated (after the slack).
    static T ClampSum(float s) {
        if (s < 0) return 0;
        if (s > 255) return 255;
        return static_cast<T>(static_cast<int32_t>(s + kSumSlack));
    }

    TBasePyramid(int32_t width, int32_t height, int32_t channels, int32_t startingLevelCount,
                 PyramidBorder borderMode);

    T* LevelBuffer(int32_t level) { return levels_[static_cast<std::size_t>(level)].data(); }
    const T* LevelBuffer(int32_t level) const { return levels_[static_cast<std::size_t>(level)].data(); }
    std::ptrdiff_t ElementIndex(int32_t x, int32_t y, int32_t level) const {
        return (static_cast<std::ptrdiff_t>(y + 2) * (LevelWidth(level) + 4) + x + 2) * channels_;
    }

private:
    int32_t width_;
    int32_t height_;
    int32_t levelCount_;
    int32_t channels_;
    PyramidBorder borderMode_;
    HostVector<Buffer> levels_;
};

extern template class TBasePyramid<unsigned char>;

}  // namespace vl
