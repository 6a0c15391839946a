/*
 * Allocates a stack of bordered level buffers, each half the size of the one before, and enlarges
 * a coarse level back towards the base. The constructor settles how many levels exist and sizes
 * their buffers, so the pixels have to be written afterwards. A level's border must then be filled
 * before that level is expanded, because the smoothing window reads into it. Single-step and
 * whole-way expansion share one routine, which refills the border of each bordered result so that
 * it can serve as the next source.
 */
#include "raster/TBasePyramid.h"

#include <algorithm>
#include <utility>

namespace vl {

namespace {

// The five weights sum to 1, and so that expansion stays even they split equally by parity: 0.05 +
// 0.4 + 0.05 = 0.5 for the even taps and 0.25 + 0.25 = 0.5 for the odd ones.
constexpr double kKernel1D[5] = {0.05, 0.25, 0.4, 0.25, 0.05};
// A level is kept only while it is at least this many pixels on each side.
constexpr int32_t kMinTopLevelSide = 6;
constexpr int32_t kAlphaChannel = 3;
constexpr int32_t kMidGrey = 128;
// Each fine pixel receives a quarter of the kernel's weight from the coarse
// level; this restores the sum to 1.
constexpr float kExpandGain = 4.0f;

}  // namespace

// The table is a function-local static, so it is built once, on the first call, and the returned
// reference stays valid afterwards.
const float (&PyramidKernel())[5][5] {
    static const auto table = [] {
        // A bare array cannot be returned by value from the lambda, hence the wrapping struct.
        struct Table {
            float w[5][5];
        } t{};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) t.w[r][c] = static_cast<float>(kKernel1D[r] * kKernel1D[c]);
        return t;
    }();
    return table.w;
}

template <class T>
TBasePyramid<T>::TBasePyramid(int32_t width, int32_t height, int32_t channels, int32_t startingLevelCount,
                              PyramidBorder borderMode)
    : width_(width),
      height_(height),
      levelCount_(startingLevelCount),
      channels_(channels),
      borderMode_(borderMode) {
    // Drops top levels until the topmost one is large enough. For 100 × 40 pixels and 5 requested
    // levels, level 4 (6 × 2) and level 3 (12 × 5) go, and level 2 (25 × 10) stays, leaving 3
    // levels.
    while (levelCount_ > 1 && (LevelWidth(levelCount_ - 1) < kMinTopLevelSide ||
                               LevelHeight(levelCount_ - 1) < kMinTopLevelSide))
        --levelCount_;
    // A request of zero or less still yields level 0, whose own size is not tested against the
    // minimum.
    levelCount_ = std::max(levelCount_, 1);
    levels_.reserve(static_cast<std::size_t>(levelCount_));
    for (int32_t level = 0; level < levelCount_; ++level) levels_.emplace_back(BorderedSize(level));
}

template <class T>
std::size_t TBasePyramid<T>::BorderedSize(int32_t level) const {
    // Each factor is widened before multiplying, so that large pictures do not overflow 32 bits.
    return static_cast<std::size_t>(LevelWidth(level) + 4) *
           static_cast<std::size_t>(LevelHeight(level) + 4) * static_cast<std::size_t>(channels_);
}

template <class T>
T* TBasePyramid<T>::PixelAddress(int32_t x, int32_t y, int32_t level, T* buffer) {
    return (buffer != nullptr ? buffer : LevelBuffer(level)) + ElementIndex(x, y, level);
}

template <class T>
const T* TBasePyramid<T>::LevelPixelAddress(int32_t x, int32_t y, int32_t level) const {
    return LevelBuffer(level) + ElementIndex(x, y, level);
}

template <class T>
void TBasePyramid<T>::ExtrapolateRun(T* out, const T* edge, const T* inner, int32_t count,
                                     std::ptrdiff_t stride) const {
    // The stride counts pixels while the pointers move by elements.
    const std::ptrdiff_t step = stride * channels_;
    for (int32_t i = 0; i < count; ++i, out += step, edge += step, inner += step) {
        for (int32_t e = 0; e < channels_; ++e) {
            const PyramidBorder mode =
                channels_ >= 2 && e == kAlphaChannel ? PyramidBorder::kRepeatEdge : borderMode_;
            switch (mode) {
                case PyramidBorder::kExtrapolate:
                    // The arithmetic is done in 32-bit integers because the result can leave the
                    // byte range: edge 200 and inner 120 give 280, stored as 255.
                    out[e] = static_cast<T>(std::clamp(2 * int32_t{edge[e]} - int32_t{inner[e]}, 0, 255));
                    break;
                case PyramidBorder::kMidGrey:
                    out[e] = static_cast<T>(kMidGrey);
                    break;
                case PyramidBorder::kRepeatEdge:
                    out[e] = edge[e];
                    break;
            }
        }
    }
}

template <class T>
void TBasePyramid<T>::FillBorders(int32_t level) {
    FillBordersOf(level, LevelBuffer(level));
}

template <class T>
void TBasePyramid<T>::FillBordersOf(int32_t level, T* buffer) const {
    const int32_t w = LevelWidth(level), h = LevelHeight(level);
    // An empty level has no edge pixel to start from.
    if (w == 0 || h == 0) return;
    const auto at = [&](int32_t x, int32_t y) { return buffer + ElementIndex(x, y, level); };
    const std::ptrdiff_t rowPitch = w + 4;
    // A level narrower than three pixels takes its inner pixels from as far
    // in as it reaches.
    for (int32_t k = 1; k <= 2; ++k) {
        // With w = 1 the inner pixel is the edge pixel itself, so extrapolation simply repeats it.
        const int32_t inner = std::min(k, w - 1);
        ExtrapolateRun(at(-k, 0), at(0, 0), at(inner, 0), h, rowPitch);
        ExtrapolateRun(at(w - 1 + k, 0), at(w - 1, 0), at(w - 1 - inner, 0), h, rowPitch);
    }
    // The rows start at x = −2 and read the side columns filled above, which is how the corners
    // get their values. Running this loop first would read unset corners.
    for (int32_t k = 1; k <= 2; ++k) {
        const int32_t inner = std::min(k, h - 1);
        ExtrapolateRun(at(-2, -k), at(-2, 0), at(-2, inner), w + 4, 1);
        ExtrapolateRun(at(-2, h - 1 + k), at(-2, h - 1), at(-2, h - 1 - inner), w + 4, 1);
    }
}

template <class T>
void TBasePyramid<T>::Expand(int32_t level, const T* source, T* destination, bool bordered) const {
    const auto& w = PyramidKernel();
    const int32_t fine = level - 1;
    const int32_t fineWidth = LevelWidth(fine), fineHeight = LevelHeight(fine);
    for (int32_t y = 0; y < fineHeight; ++y) {
        T* out = bordered ? destination + ElementIndex(0, y, fine)
                          : destination + static_cast<std::ptrdiff_t>(y) * fineWidth * channels_;
        for (int32_t x = 0; x < fineWidth; ++x, out += channels_) {
            for (int32_t e = 0; e < channels_; ++e) {
                float s = 0;
                for (int r = 0; r < kKernelSize; ++r) {
                    const int32_t sy = y + r - kKernelRadius;
                    // Coarse samples sit at even fine positions only. Fine row 3 takes coarse rows
                    // 1 and 2 (from 2 and 4), while fine row 4 takes rows 1, 2 and 3. At y = 0 the
                    // position −2 maps to border row −1.
                    if (sy % 2 != 0) continue;
                    for (int c = 0; c < kKernelSize; ++c) {
                        const int32_t sx = x + c - kKernelRadius;
                        if (sx % 2 != 0) continue;
                        s += w[r][c] * source[ElementIndex(sx / 2, sy / 2, level) + e];
                    }
                }
                out[e] = ClampSum(s * kExpandGain);
            }
        }
    }
    if (bordered) FillBordersOf(fine, destination);
}

template <class T>
typename TBasePyramid<T>::Buffer TBasePyramid<T>::ExpandLevel(int32_t level) const {
    Buffer result(static_cast<std::size_t>(LevelWidth(level - 1)) *
                  static_cast<std::size_t>(LevelHeight(level - 1)) * static_cast<std::size_t>(channels_));
    Expand(level, LevelBuffer(level), result.data(), false);
    return result;
}

template <class T>
typename TBasePyramid<T>::Buffer TBasePyramid<T>::ExpandToBase(int32_t level) const {
    // Two scratch buffers of level 0's size take turns as source and target.
    Buffer scratch[2] = {Buffer(BorderedSize(0)), Buffer(BorderedSize(0))};
    const T* source = LevelBuffer(level);
    int target = 0;
    for (int32_t l = level; l >= 1; --l, target ^= 1) {
        Expand(l, source, scratch[target].data(), true);
        source = scratch[target].data();
    }
    // The target flips after each step, so the other index names the buffer written last. From
    // level 2 the steps write buffer 0, then buffer 1, and target ends at 0.
    return std::move(scratch[target ^ 1]);
}

template class TBasePyramid<unsigned char>;

}  // namespace vl
