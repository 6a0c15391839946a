// Element-wise operations run in single precision except where a step says
// otherwise (the square root's inner terms and the division's reciprocal are
// formed in double precision and rounded to single).
#include "raster/TComplexRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/TException.h"
#include "raster/Correlation.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

std::size_t ValueCount(const IntRect& bounds) {
    // An empty rectangle counts as 0 values, so its sides never enter the product.
    if (bounds.IsEmpty()) return 0;
    return static_cast<std::size_t>(bounds.Width()) * static_cast<std::size_t>(bounds.Height());
}

// Only the dimensions have to agree; the two rasters may lie at different positions.
void RequireSameSize(const TComplexRaster& a, const TComplexRaster& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        throw TNumericalException("complex rasters of different sizes");
}

}  // namespace

TComplexRaster::TComplexRaster(const IntRect& bounds)
    : data_(2 * ValueCount(bounds)),
      bounds_(bounds),
      width_(bounds.IsEmpty() ? 0 : bounds.Width()),
      height_(bounds.IsEmpty() ? 0 : bounds.Height()) {}

TComplexRaster::TComplexRaster(const TRaster& raster, const IntRect& rect)
    : TComplexRaster(rect == kAllRect ? raster.GetBounds() : rect) {
    // The loop below writes only real parts of covered positions, so the imaginary parts and
    // everything outside the raster rely on this fill.
    std::fill_n(Data(), data_.size(), 0.0f);
    // A four-byte raster is read through a grey copy of the covered part.
    HostPtr<TMonoRaster> grey;
    const TRaster* source = &raster;
    if (raster.BytesPerPixel() != 1) {
        grey.reset(new TMonoRaster(raster, bounds_));
        source = grey.get();
    }
    // The bounds are taken from the source actually read. A grey copy was made over bounds_, so
    // its local origin differs from that of the original raster.
    const IntRect sourceBounds = source->GetBounds();
    const IntRect covered = bounds_.Intersect(source->StoredBounds());
    if (covered.IsEmpty()) return;
    for (int32_t y = covered.top; y < covered.bottom; ++y) {
        const uint8_t* pixel = source->PixelAddress(covered.left - sourceBounds.left, y - sourceBounds.top);
        float* value = Data() + 2 * (static_cast<std::size_t>(y - bounds_.top) * width_ +
                                     static_cast<std::size_t>(covered.left - bounds_.left));
        // The value pointer moves by two floats to skip the imaginary part.
        for (int32_t x = covered.left; x < covered.right; ++x, value += 2) *value = *pixel++;
    }
}

TComplexRaster::TComplexRaster(const TComplexRaster& other) : TComplexRaster(other.bounds_) {
    std::copy_n(other.Data(), data_.size(), Data());
}

TComplexRaster& TComplexRaster::operator=(const TComplexRaster& other) {
    if (this == &other) return *this;
    // The buffer is replaced only when the value count changes; a 4 × 6 raster assigned to a 6 × 4
    // one reuses the memory and just takes the new shape.
    if (data_.size() != other.data_.size()) data_ = FftBuffer(other.data_.size());
    bounds_ = other.bounds_;
    width_ = other.width_;
    height_ = other.height_;
    std::copy_n(other.Data(), data_.size(), Data());
    return *this;
}

void TComplexRaster::Forward() {
    if (data_.size() != 0) ForwardComplex2D(Data(), height_, width_);
}

void TComplexRaster::Inverse() {
    if (data_.size() == 0) return;
    BackwardComplex2D(Data(), height_, width_);
    // A forward and a backward transform together multiply by width × height. The factor is formed
    // in double precision, so the product of the sides cannot overflow an integer.
    const float scale = static_cast<float>(1.0 / (static_cast<double>(width_) * height_));
    float* value = Data();
    for (std::size_t i = 0; i < data_.size(); i += 2) value[i] *= scale;
}

void TComplexRaster::NormaliseToMax() {
    float* value = Data();
    // Starting at minus infinity lets a raster with only negative real parts find its maximum.
    // Not-a-number fails the comparison and is never chosen.
    float largest = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < data_.size(); i += 2)
        if (value[i] > largest) largest = value[i];
    // Real parts 50 and 200 become 0.25 and 1. A maximum of 0 would otherwise give an infinite
    // scale.
    const float scale = largest != 0 ? 1.0f / largest : 0.0f;
    for (std::size_t i = 0; i < data_.size(); i += 2) value[i] *= scale;
}

void TComplexRaster::Sqrt() {
    float* value = Data();
    for (std::size_t i = 0; i < data_.size(); i += 2) {
        const float x = value[i], y = value[i + 1];
        // Zero is its own root, and skipping it avoids 0 / 0 in the ratio below.
        if (x == 0 && y == 0) continue;
        const double ax = std::fabs(x), ay = std::fabs(y);
        float w;
        // Computes w = sqrt((|x| + |z|) / 2), with |z| the magnitude of the value. Dividing the
        // smaller part by the larger keeps t at most 1, so no large square is formed.
        if (ax >= ay) {
            const double t = ay / ax;
            w = static_cast<float>(std::sqrt(ax) * std::sqrt(0.5 * (1.0 + std::sqrt(1.0 + t * t))));
        } else {
            const double t = ax / ay;
            w = static_cast<float>(std::sqrt(ay) * std::sqrt(0.5 * (t + std::sqrt(1.0 + t * t))));
        }
        // For 3 + 4i, t is 0.75 and w is 2, giving 2 + 1i. For −3 + 4i w is again 2 but becomes
        // the imaginary part, giving 1 + 2i. The real part is thus never negative, and the sign of
        // y goes to the imaginary part.
        if (x >= 0) {
            value[i] = w;
            value[i + 1] = y / (2 * w);
        } else {
            value[i] = std::fabs(y) / (2 * w);
            value[i + 1] = y >= 0 ? w : -w;
        }
    }
}

void TComplexRaster::Conjugate() {
    float* value = Data();
    // Index 1 is the first imaginary part.
    for (std::size_t i = 1; i < data_.size(); i += 2) value[i] = -value[i];
}

HostPtr<TMonoRaster> TComplexRaster::ToMonoRaster() const {
    HostPtr<TMonoRaster> raster(new TMonoRaster(bounds_));
    uint8_t* pixel = raster->Data();
    const float* value = Data();
    for (std::size_t i = 0; i < data_.size(); i += 2) {
        const float v = value[i];
        // Not-a-number reads as 0 like a negative value.
        *pixel++ = !(v > 0) ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
    }
    return raster;
}

void TComplexRaster::Multiply(const TComplexRaster& other) {
    RequireSameSize(*this, other);
    float* value = Data();
    const float* factor = other.Data();
    for (std::size_t i = 0; i < data_.size(); i += 2) {
        // All four parts are read before anything is written, since both results need the old a
        // and b.
        const float a = value[i], b = value[i + 1], c = factor[i], d = factor[i + 1];
        value[i] = a * c - b * d;
        value[i + 1] = a * d + b * c;
    }
}

void TComplexRaster::Divide(const TComplexRaster& other) {
    RequireSameSize(*this, other);
    float* value = Data();
    const float* divisor = other.Data();
    for (std::size_t i = 0; i < data_.size(); i += 2) {
        const float a = value[i], b = value[i + 1], c = divisor[i], d = divisor[i + 1];
        // Dividing by the larger part of the divisor keeps r within −1..1 and avoids forming c² +
        // d², which could overflow. For (1 + 2i) / (3 + 4i), r is 0.75 and the reciprocal 0.16,
        // giving 0.44 + 0.08i. A divisor of 0 gives not-a-number.
        if (std::fabs(c) >= std::fabs(d)) {
            const float r = d / c;
            const float reciprocal = static_cast<float>(1.0 / static_cast<double>(c + d * r));
            value[i] = (a + b * r) * reciprocal;
            value[i + 1] = (b - a * r) * reciprocal;
        } else {
            const float r = c / d;
            const float reciprocal = static_cast<float>(1.0 / static_cast<double>(c * r + d));
            value[i] = (a * r + b) * reciprocal;
            value[i + 1] = (b * r - a) * reciprocal;
        }
    }
}

// Both inputs are normalised to their maximum and transformed in place; the
// surface is the inverse transform of the cross-power spectrum
// B · conj(A) / (|A| · |B|).
IntPoint TComplexRaster::Correlate(TComplexRaster& first, TComplexRaster& second, double& confidence,
                                   bool keepSurface) {
    // Checked before either raster is changed.
    RequireSameSize(first, second);
    // A positive scale cancels in the final division, so normalising does not move the peak; it
    // keeps the fourth-order products formed below small in single precision.
    first.NormaliseToMax();
    second.NormaliseToMax();
    first.Forward();
    second.Forward();

    // The conjugate is a separate copy because the unchanged spectrum of first is needed again for
    // its power.
    TComplexRaster firstConjugate(first);
    firstConjugate.Conjugate();
    TComplexRaster surface(second);
    surface.Multiply(firstConjugate);

    // A value times its own conjugate is its squared magnitude, so this becomes |A|² and, after
    // the block below, |A|² · |B|².
    TComplexRaster magnitudes(first);
    magnitudes.Multiply(firstConjugate);
    {
        TComplexRaster secondPower(second);
        TComplexRaster secondConjugate(second);
        secondConjugate.Conjugate();
        secondPower.Multiply(secondConjugate);
        magnitudes.Multiply(secondPower);
    }
    // The root turns |A|² · |B|² into |A| · |B|, the divisor that is needed.
    magnitudes.Sqrt();

    // Each quotient has magnitude 1 and keeps only the phase difference, which the inverse
    // transform turns into a peak at the displacement. A frequency where either spectrum is 0
    // gives not-a-number, which the inverse transform spreads over the surface.
    surface.Divide(magnitudes);
    surface.Inverse();
    const IntPoint shift =
        ReadCorrelationPeak(surface.Data(), 2, surface.width_, surface.height_, confidence);
    // The surface was copied from second, so first also takes over second's bounds. Without
    // keepSurface both rasters are left holding their spectra.
    if (keepSurface) first = surface;
    return shift;
}

double TComplexRaster::NormalisedCorrelation(IntPoint shift, const TRaster& first, const TRaster& second) {
    if (first.BytesPerPixel() != 1 || second.BytesPerPixel() != 1)
        throw TNumericalException("normalised correlation of pictures that are not grey");
    // Both pictures are moved to the origin, so their absolute positions play no part and shift
    // alone sets the overlap.
    const IntRect firstLocal = first.GetBounds().MovedTo({0, 0});
    const IntRect secondMoved = second.GetBounds().MovedTo({0, 0}).Offset(shift);
    const IntRect overlap = firstLocal.Intersect(secondMoved);
    // Integer sums are exact, so they equal sums in double precision.
    uint64_t count = 0, sumA = 0, sumB = 0, sumAB = 0, sumAA = 0, sumBB = 0;
    if (!overlap.IsEmpty()) {
        for (int32_t y = overlap.top; y < overlap.bottom; ++y) {
            const uint8_t* a = first.PixelAddress(overlap.left, y);
            // Subtracting the shift returns to second's own frame: with shift (3, 0), column 3 of
            // first meets column 0 of second.
            const uint8_t* b = second.PixelAddress(overlap.left - shift.x, y - shift.y);
            // Sums of plain values fit 32 bits for rows of up to about 16.8 million pixels; sums
            // of products, each up to 65025, need 64 bits.
            uint32_t rowCount = 0, rowA = 0, rowB = 0;
            uint64_t rowAB = 0, rowAA = 0, rowBB = 0;
            for (int32_t i = 0; i < overlap.Width(); ++i) {
                const uint32_t va = a[i], vb = b[i];
                // The mask is 1 only where both values are non-zero. Multiplying by it removes a
                // pair from all the sums without a branch.
                const uint32_t both = (va != 0) & (vb != 0);
                const uint32_t ma = va * both, mb = vb * both;
                rowCount += both;
                rowA += ma;
                rowB += mb;
                rowAB += ma * mb;
                rowAA += ma * ma;
                rowBB += mb * mb;
            }
            count += rowCount;
            sumA += rowA;
            sumB += rowB;
            sumAB += rowAB;
            sumAA += rowAA;
            sumBB += rowBB;
        }
    }
    const double n = static_cast<double>(count);
    const double ma = static_cast<double>(sumA) / n;
    const double mb = static_cast<double>(sumB) / n;
    // Covariance divided by both standard deviations. The pairs (1, 2) and (3, 6) have means 2 and
    // 4, covariance 10 − 8 = 2 and deviations 1 and 2, so the result is 1.
    return (static_cast<double>(sumAB) / n - ma * mb) / (std::sqrt(static_cast<double>(sumBB) / n - mb * mb) *
                                                         std::sqrt(static_cast<double>(sumAA) / n - ma * ma));
}

}  // namespace vl
