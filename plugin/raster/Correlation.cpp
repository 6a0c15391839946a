#include "raster/Correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/TException.h"
#include "raster/FourierTransform.h"
#include "raster/TRaster.h"

namespace vl {
namespace {

// The peak's own block: positions within this distance on both axes never
// count as the second peak.
constexpr int32_t kPeakBlockRadius = 2;

// A peak in the upper half of an axis stands for a negative displacement
// there, the lower half for a positive one (the surface is cyclic).
int32_t ShiftForPeak(int32_t peak, int32_t size) {
    return peak > (size >> 1) ? size - peak : -peak;
}

// The surface index of the peak a shift was read from (ShiftForPeak undone).
int32_t PeakForShift(int32_t shift, int32_t size) {
    return shift > 0 ? size - shift : -shift;
}

float LargestOf(const float* surface, int32_t stride, int32_t from, int32_t to) {
    float largest = -std::numeric_limits<float>::infinity();
    for (int32_t i = from; i < to; ++i) {
        const float v = surface[static_cast<std::ptrdiff_t>(i) * stride];
        if (v > largest) largest = v;
    }
    return largest;
}

// The picture's grey values scaled by 1 / (its largest value), as
// TComplexRaster::NormaliseToMax does it.
void NormalisedPicture(const TRaster& raster, float* out) {
    const int32_t width = raster.Width(), height = raster.Height();
    uint8_t largest = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = raster.PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x) largest = std::max(largest, row[x]);
    }
    const float scale = largest != 0 ? 1.0f / static_cast<float>(largest) : 0.0f;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = raster.PixelAddress(0, y);
        float* value = out + static_cast<std::ptrdiff_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) value[x] = static_cast<float>(row[x]) * scale;
    }
}

}  // namespace

IntPoint ReadCorrelationPeak(const float* surface, int32_t stride, int32_t width, int32_t height,
                             double& confidence) {
    float peak = -std::numeric_limits<float>::infinity();
    int32_t px = 0, py = 0;
    bool found = false;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float v = surface[(static_cast<std::ptrdiff_t>(y) * width + x) * stride];
            if (v > peak) {
                peak = v;
                px = x;
                py = y;
                found = true;
            }
        }
    }
    if (!found) {
        confidence = 0;
        return {0, 0};
    }

    float second = -std::numeric_limits<float>::infinity();
    for (int32_t y = 0; y < height; ++y) {
        const float* row = surface + static_cast<std::ptrdiff_t>(y) * width * stride;
        if (std::abs(y - py) > kPeakBlockRadius) {
            second = std::max(second, LargestOf(row, stride, 0, width));
        } else {
            second = std::max(second, LargestOf(row, stride, 0, std::max(0, px - kPeakBlockRadius)));
            second =
                std::max(second, LargestOf(row, stride, std::min(width, px + kPeakBlockRadius + 1), width));
        }
    }
    if (second == -std::numeric_limits<float>::infinity()) {
        // A surface no larger than the peak's block has nothing to compare
        // the peak with: no evidence, rather than an infinite confidence.
        confidence = 0;
    } else {
        const float ratio = second / peak;
        confidence = 100.0 - static_cast<double>(ratio) * 100.0;
    }
    return {ShiftForPeak(px, width), ShiftForPeak(py, height)};
}

namespace {

// The pictures are real, so their spectra are Hermitian and half of each
// suffices; per frequency the arithmetic is that of the complex form with
// its zero imaginary parts left out: S = B · conj(A), D = sqrt(|A|² · |B|²),
// S / D with the reciprocal formed in double precision. Returns the surface,
// width × height values, or an empty buffer for empty pictures.
FftBuffer CorrelationSurface(const TRaster& first, const TRaster& second) {
    const int32_t width = first.Width(), height = first.Height();
    if (second.Width() != width || second.Height() != height)
        throw TNumericalException("correlation of pictures of different sizes");
    if (first.BytesPerPixel() != 1 || second.BytesPerPixel() != 1)
        throw TNumericalException("correlation of pictures that are not grey");
    if (width <= 0 || height <= 0) return {};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t frequencies =
        static_cast<std::size_t>(width / 2 + 1) * static_cast<std::size_t>(height);

    FftBuffer picture(pixels);
    FftBuffer spectrumA(2 * frequencies), spectrumB(2 * frequencies);
    NormalisedPicture(first, picture.data());
    ForwardReal2D(picture.data(), spectrumA.data(), height, width);
    NormalisedPicture(second, picture.data());
    ForwardReal2D(picture.data(), spectrumB.data(), height, width);

    const float* a = spectrumA.data();
    float* s = spectrumB.data();
    for (std::size_t i = 0; i < 2 * frequencies; i += 2) {
        const float ar = a[i], ai = a[i + 1], br = s[i], bi = s[i + 1];
        const float sr = br * ar - bi * -ai;
        const float si = br * -ai + bi * ar;
        const float powerA = ar * ar - ai * -ai;
        const float powerB = br * br - bi * -bi;
        const float product = powerA * powerB;
        if (product == 0) {
            // 0 / 0, as in the complex form.
            s[i] = s[i + 1] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        const float magnitude = static_cast<float>(std::sqrt(static_cast<double>(product)));
        const float reciprocal = static_cast<float>(1.0 / static_cast<double>(magnitude));
        s[i] = sr * reciprocal;
        s[i + 1] = si * reciprocal;
    }

    BackwardReal2D(spectrumB.data(), picture.data(), height, width);
    const float scale = static_cast<float>(1.0 / (static_cast<double>(width) * height));
    float* surface = picture.data();
    for (std::size_t i = 0; i < pixels; ++i) surface[i] *= scale;
    return picture;
}

}  // namespace

double ParabolaVertex(float before, float peak, float after) {
    const double bend = static_cast<double>(before) - 2.0 * peak + after;
    if (!(bend < 0)) return 0;
    return std::clamp(0.5 * (static_cast<double>(before) - after) / bend, -0.5, 0.5);
}

IntPoint PhaseCorrelate(const TRaster& first, const TRaster& second, double& confidence) {
    const FftBuffer surface = CorrelationSurface(first, second);
    if (surface.size() == 0) {
        confidence = 0;
        return {0, 0};
    }
    return ReadCorrelationPeak(surface.data(), 1, first.Width(), first.Height(), confidence);
}

IntPoint PhaseCorrelate(const TRaster& first, const TRaster& second, double& confidence,
                        DoublePoint& fraction) {
    fraction = {};
    const FftBuffer surface = CorrelationSurface(first, second);
    if (surface.size() == 0) {
        confidence = 0;
        return {0, 0};
    }
    const int32_t width = first.Width(), height = first.Height();
    const IntPoint shift = ReadCorrelationPeak(surface.data(), 1, width, height, confidence);
    const int32_t px = PeakForShift(shift.x, width), py = PeakForShift(shift.y, height);
    auto at = [&](int32_t x, int32_t y) {
        x = (x + width) % width;
        y = (y + height) % height;
        return surface.data()[static_cast<std::ptrdiff_t>(y) * width + x];
    };
    // The shift is minus the peak's position (cyclically), and so is its fraction.
    fraction.x = -ParabolaVertex(at(px - 1, py), at(px, py), at(px + 1, py));
    fraction.y = -ParabolaVertex(at(px, py - 1), at(px, py), at(px, py + 1));
    return shift;
}

}  // namespace vl
