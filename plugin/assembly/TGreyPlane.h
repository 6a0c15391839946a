// A grey picture in single precision, for the direct alignment of two
// pictures and the check of a proposed placement. Pixel (x, y) covers the
// square [x, x + 1) × [y, y + 1) of the plane, so its value stands at
// (x + 0.5, y + 0.5) and points between pixel centres are read bilinearly.
// Pixels the picture does not cover (transparent ones) hold a value that is
// not a number, and so does everything computed from them: a sample tells
// covered from uncovered by its value alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"

namespace vl {

class TRaster;

class TGreyPlane : public THostObject {
public:
    // The grey values of raster's pixels in its local frame (four-byte
    // pixels through Luminance; those with alpha below half uncovered).
    explicit TGreyPlane(const TRaster& raster);
    TGreyPlane(const TGreyPlane&) = delete;
    TGreyPlane& operator=(const TGreyPlane&) = delete;
    virtual ~TGreyPlane() = default;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Pixels holding a number.
    int64_t CoveredCount() const;
    float At(int32_t x, int32_t y) const { return values_[Index(x, y)]; }

    // Half the size (rounded down), each pixel the mean of a 2 × 2 block.
    HostPtr<TGreyPlane> Halved() const;
    // A Gaussian blur of the given sigma in place; taps beyond the edge read
    // the edge pixel. Drops the gradients.
    void Smooth(double sigma);
    // Central differences (one-sided on the edge), kept for SampleGradient.
    void ComputeGradients();

    // The bilinear value at p; false when p lies less than half a pixel
    // inside the edge or next to an uncovered pixel. Inline, as the
    // alignment's inner loops read them sample by sample.
    bool Sample(DoublePoint p, float& value) const {
        std::size_t i = 0;
        float tx = 0, ty = 0;
        if (!Locate(p, i, tx, ty)) return false;
        value = Bilinear(&values_[i], tx, ty);
        return !std::isnan(value);
    }
    // The same with the bilinear gradient; needs ComputeGradients.
    bool SampleGradient(DoublePoint p, float& value, float& dx, float& dy) const {
        std::size_t i = 0;
        float tx = 0, ty = 0;
        if (!Locate(p, i, tx, ty)) return false;
        value = Bilinear(&values_[i], tx, ty);
        if (std::isnan(value)) return false;
        dx = Bilinear(&gradientX_[i], tx, ty);
        dy = Bilinear(&gradientY_[i], tx, ty);
        return !std::isnan(dx) && !std::isnan(dy);
    }

private:
    TGreyPlane(int32_t width, int32_t height);
    std::size_t Index(int32_t x, int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    // The four pixels around p and the weights of the right and lower ones.
    bool Locate(DoublePoint p, std::size_t& index, float& tx, float& ty) const {
        const double u = p.x - 0.5, v = p.y - 0.5;
        // Also false for coordinates that are not numbers.
        if (!(u >= 0 && v >= 0 && u <= width_ - 1 && v <= height_ - 1)) return false;
        const int32_t x = std::min(static_cast<int32_t>(u), width_ - 2),
                      y = std::min(static_cast<int32_t>(v), height_ - 2);
        if (x < 0 || y < 0) return false;
        index = Index(x, y);
        tx = static_cast<float>(u - x);
        ty = static_cast<float>(v - y);
        return true;
    }
    // The value between the four pixels from at, at the weights given.
    float Bilinear(const float* at, float tx, float ty) const {
        const float top = at[0] + (at[1] - at[0]) * tx;
        const float bottom = at[width_] + (at[width_ + 1] - at[width_]) * tx;
        return top + (bottom - top) * ty;
    }

    int32_t width_;
    int32_t height_;
    HostVector<float> values_;
    HostVector<float> gradientX_;
    HostVector<float> gradientY_;
};

// Level 0 is raster's grey plane smoothed by sigma, each further level the
// previous one halved and smoothed again, until a level would be smaller
// than minimumSide on a side or levels exist; every level has gradients.
using GreyPyramid = HostVector<HostPtr<TGreyPlane>>;
GreyPyramid MakeGreyPyramid(const TRaster& raster, int32_t levels, int32_t minimumSide, double sigma);

}  // namespace vl
