/*
 * Turns a raster into a float grey plane and builds the smoothed, repeatedly halved pyramid used
 * for alignment. Uncovered pixels are NaN, and plain arithmetic carries that through blurring,
 * halving and differencing without a separate mask. Smoothing discards the gradients, so they must
 * be computed after it at each level.
 */
#include "assembly/TGreyPlane.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/TRaster.h"

namespace vl {
namespace {

constexpr float kUncovered = std::numeric_limits<float>::quiet_NaN();
// Four-byte pixels with alpha below this count as uncovered.
constexpr uint8_t kCoveredAlpha = 128;
// A Gaussian is cut this many sigmas from its centre.
constexpr double kGaussianReach = 3.0;

// One row blurred by kernel (2 × radius + 1 taps), taps beyond the ends
// reading the end pixels. The inner part, where no tap reaches beyond an
// end, goes tap by tap over the whole row, so that its loop runs over
// contiguous values.
void BlurRow(const float* in, float* out, int32_t length, const HostVector<float>& kernel) {
    const int32_t radius = static_cast<int32_t>(kernel.size() / 2);
    std::fill(out, out + length, 0.0f);
    // With length 10 and radius 3 the inner part is 3 to 6. With length 3 and radius 2 it is empty
    // (from and to are both 2), and the clamped loops cover the whole row.
    const int32_t from = std::min(radius, length), to = std::max(from, length - radius);
    for (int32_t k = -radius; k <= radius; ++k) {
        const float w = kernel[static_cast<std::size_t>(k + radius)];
        for (int32_t i = from; i < to; ++i) out[i] += w * in[i + k];
    }
    const auto clamped = [&](int32_t i) {
        float sum = 0;
        for (int32_t k = -radius; k <= radius; ++k)
            sum += kernel[static_cast<std::size_t>(k + radius)] * in[std::clamp(i + k, 0, length - 1)];
        out[i] = sum;
    };
    for (int32_t i = 0; i < from; ++i) clamped(i);
    for (int32_t i = to; i < length; ++i) clamped(i);
}

}  // namespace

TGreyPlane::TGreyPlane(int32_t width, int32_t height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      values_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kUncovered) {}

// The delegated constructor fills the plane with NaN, so columns outside the stored range stay
// uncovered without being visited.
TGreyPlane::TGreyPlane(const TRaster& raster) : TGreyPlane(raster.Width(), raster.Height()) {
    const int32_t left = raster.StoredLeft(), right = std::min(raster.StoredRight(), width_);
    HostVector<uint8_t> grey(static_cast<std::size_t>(std::max(right - left, 0)));
    for (int32_t y = 0; y < height_ && left < right; ++y) {
        const uint8_t* row = raster.PixelAddress(left, y);
        float* values = &values_[Index(left, y)];
        if (raster.BytesPerPixel() == 1) {
            // One-byte pixels have no alpha, so every stored one counts as covered.
            for (int32_t x = 0; x < right - left; ++x) values[x] = row[x];
            continue;
        }
        LuminanceRun(row, grey.data(), right - left);
        for (int32_t x = 0; x < right - left; ++x)
            values[x] = row[4 * x + 3] >= kCoveredAlpha
                            ? static_cast<float>(grey[static_cast<std::size_t>(x)])
                            : kUncovered;
    }
}

int64_t TGreyPlane::CoveredCount() const {
    return std::count_if(values_.begin(), values_.end(), [](float v) { return !std::isnan(v); });
}

// An odd last row or column is dropped: 5 × 5 becomes 2 × 2. One uncovered pixel makes its whole
// block uncovered.
HostPtr<TGreyPlane> TGreyPlane::Halved() const {
    HostPtr<TGreyPlane> half(new TGreyPlane(width_ / 2, height_ / 2));
    for (int32_t y = 0; y < half->height_; ++y) {
        const float* top = &values_[Index(0, 2 * y)];
        const float* bottom = top + width_;
        float* out = &half->values_[half->Index(0, y)];
        for (int32_t x = 0; x < half->width_; ++x)
            out[x] = 0.25f * (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]);
    }
    return half;
}

// Blurs along the rows, then down the columns, which equals a two-dimensional Gaussian at far
// fewer taps. Coverage shrinks: at sigma 1 the radius is 3, so one uncovered pixel uncovers the 7
// × 7 square around it. A sigma that is zero, negative or NaN leaves the values alone but still
// drops the gradients.
void TGreyPlane::Smooth(double sigma) {
    gradientX_.clear();
    gradientY_.clear();
    if (!(sigma > 0) || values_.empty()) return;
    const int32_t radius = std::max(1, static_cast<int32_t>(std::ceil(kGaussianReach * sigma)));
    HostVector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    // Dividing by the sum of the cut-off weights makes the taps add up to one, so flat areas keep
    // their grey level.
    double total = 0;
    for (int32_t k = -radius; k <= radius; ++k) total += std::exp(-0.5 * k * k / (sigma * sigma));
    for (int32_t k = -radius; k <= radius; ++k)
        kernel[static_cast<std::size_t>(k + radius)] =
            static_cast<float>(std::exp(-0.5 * k * k / (sigma * sigma)) / total);
    // The first pass needs its own buffer, because the second reads rows above and below while it
    // overwrites values_.
    HostVector<float> rows(values_.size());
    for (int32_t y = 0; y < height_; ++y) BlurRow(&values_[Index(0, y)], &rows[Index(0, y)], width_, kernel);
    // Down the columns: each output row a weighted sum of whole input rows.
    for (int32_t y = 0; y < height_; ++y) {
        float* out = &values_[Index(0, y)];
        std::fill(out, out + width_, 0.0f);
        for (int32_t k = -radius; k <= radius; ++k) {
            const float w = kernel[static_cast<std::size_t>(k + radius)];
            const float* in = &rows[Index(0, std::clamp(y + k, 0, height_ - 1))];
            for (int32_t x = 0; x < width_; ++x) out[x] += w * in[x];
        }
    }
}

void TGreyPlane::ComputeGradients() {
    gradientX_.assign(values_.size(), 0.0f);
    gradientY_.assign(values_.size(), 0.0f);
    // Planes under two pixels on a side keep zero gradients; past this point neither difference
    // below can divide by zero.
    if (width_ < 2 || height_ < 2) return;
    for (int32_t y = 0; y < height_; ++y) {
        const int32_t up = std::max(y - 1, 0), down = std::min(y + 1, height_ - 1);
        const float rows = static_cast<float>(down - up);
        for (int32_t x = 0; x < width_; ++x) {
            // In a row of width 10, x = 5 spans 4 to 6 and divides by 2, while x = 0 spans 0 to 1
            // and divides by 1, so both give grey levels per pixel.
            const int32_t before = std::max(x - 1, 0), after = std::min(x + 1, width_ - 1);
            const std::size_t i = Index(x, y);
            gradientX_[i] =
                (values_[Index(after, y)] - values_[Index(before, y)]) / static_cast<float>(after - before);
            gradientY_[i] = (values_[Index(x, down)] - values_[Index(x, up)]) / rows;
        }
    }
}

// The base level is made whatever levels and minimumSide say, so the pyramid is not empty even for
// a tiny raster.
GreyPyramid MakeGreyPyramid(const TRaster& raster, int32_t levels, int32_t minimumSide, double sigma) {
    GreyPyramid pyramid;
    pyramid.reserve(static_cast<std::size_t>(std::max(levels, 1)));
    HostPtr<TGreyPlane> base(new TGreyPlane(raster));
    base->Smooth(sigma);
    base->ComputeGradients();
    pyramid.push_back(std::move(base));
    // Tests the size the next level would have: 100 × 80 with a minimum side of 32 gets a 50 × 40
    // level, then stops because 40 / 2 = 20 is too small.
    while (static_cast<int32_t>(pyramid.size()) < levels &&
           std::min(pyramid.back()->Width(), pyramid.back()->Height()) / 2 >= minimumSide) {
        HostPtr<TGreyPlane> next = pyramid.back()->Halved();
        next->Smooth(sigma);
        next->ComputeGradients();
        pyramid.push_back(std::move(next));
    }
    return pyramid;
}

}  // namespace vl
