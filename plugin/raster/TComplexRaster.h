// A picture of complex values in single precision, for phase correlation:
// width × height values, real part first, rows top to bottom without gaps.
// The transform size is the raster size itself; callers pick sizes without
// prime factors above 11 to keep the transforms fast.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "raster/FourierTransform.h"

namespace vl {

class TRaster;
class TMonoRaster;

class TComplexRaster : public THostObject {
public:
    // Real parts = the grey values of raster over rect (kAllRect: the whole
    // raster; a four-byte raster is read through its luminance), imaginary
    // parts 0. Positions of rect outside the raster read as 0.
    TComplexRaster(const TRaster& raster, const IntRect& rect = kAllRect);
    TComplexRaster(const TComplexRaster& other);
    TComplexRaster& operator=(const TComplexRaster& other);
    ~TComplexRaster() = default;

    IntRect GetBounds() const { return bounds_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // 2 × Width() × Height() floats, value (x, y) at 2 × (y × Width() + x).
    float* Data() { return data_.data(); }
    const float* Data() const { return data_.data(); }

    // Unscaled in-place forward transform.
    void Forward();
    // Unscaled in-place backward transform; then every real part is multiplied
    // by 1 / (width × height). Imaginary parts stay unscaled.
    void Inverse();
    // Divides every real part by the largest one (all real parts become 0
    // when the largest is 0).
    void NormaliseToMax();
    // Every value becomes its principal square root.
    void Sqrt();
    void Conjugate();
    // A new one-byte raster over bounds: real parts clamped to 0..255, then
    // truncated. The caller owns it.
    HostPtr<TMonoRaster> ToMonoRaster() const;

    // Element-wise this × other and this / other (scaled division); other has
    // the same size.
    void Multiply(const TComplexRaster& other);
    void Divide(const TComplexRaster& other);

    // Phase correlation of two rasters of the same size; both are changed (see
    // the source). Returns the displacement which, added to the position of
    // second's picture, brings its content onto first's, up to multiples of
    // the size. confidence is 100 for a lone peak, 0 when another value as high
    // exists outside the peak's 5 × 5 block, and 0 with shift (0, 0) when the
    // surface is not a number everywhere. With keepSurface first receives the
    // correlation surface.
    static IntPoint Correlate(TComplexRaster& first, TComplexRaster& second, double& confidence,
                              bool keepSurface);

    // Normalised cross-correlation of two one-byte rasters, second moved by
    // shift in local coordinates, over the positions where both are non-zero.
    // Not a number when no such position exists or a side is constant.
    static double NormalisedCorrelation(IntPoint shift, const TRaster& first, const TRaster& second);

private:
    TComplexRaster(const IntRect& bounds);

    FftBuffer data_;
    IntRect bounds_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace vl
