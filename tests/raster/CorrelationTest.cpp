// Complex rasters and phase correlation: the element-wise arithmetic, the
// peak and confidence rules, and the fast real-input correlation against the
// complex one it stands in for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "assembly/Pictures.h"
#include "raster/Correlation.h"
#include "raster/FourierTransform.h"
#include "raster/TColorRaster.h"
#include "raster/TComplexRaster.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

using test::InterpolatedView;
using test::MakeMono;
using test::MonoView;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A complex raster of width × height whose values are given in row order.
TComplexRaster ComplexOf(int32_t width, int32_t height, const std::vector<float>& values) {
    TMonoRaster zero(IntRect{0, 0, width, height});
    zero.FillAlpha(0);
    TComplexRaster raster(zero);
    for (std::size_t i = 0; i < values.size(); ++i) raster.Data()[i] = values[i];
    return raster;
}

TEST(TComplexRaster, TakesGreyValuesAndTheRectangleItWasMadeFrom) {
    HostPtr<TColorRaster> colour(new TColorRaster({10, 20, 14, 22}));
    colour->FillRect(0xFF0A1428u, kAllRect);  // bytes 0x28, 0x14, 0x0A: grey 4 + 11 + 3
    const TComplexRaster all(*colour);
    EXPECT_EQ(all.GetBounds(), (IntRect{10, 20, 14, 22}));
    ASSERT_EQ(all.Width() * all.Height(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(all.Data()[2 * i], 18.0f);
        EXPECT_EQ(all.Data()[2 * i + 1], 0.0f);
    }

    const HostPtr<TMonoRaster> mono = MakeMono({0, 0, 4, 3}, [](int32_t x, int32_t y) { return 10 * y + x; });
    const TComplexRaster part(*mono, {1, 1, 3, 3});
    EXPECT_EQ(part.GetBounds(), (IntRect{1, 1, 3, 3}));
    EXPECT_EQ(part.Data()[0], 11.0f);
    EXPECT_EQ(part.Data()[2], 12.0f);
    EXPECT_EQ(part.Data()[4], 21.0f);

    TComplexRaster copy(part);
    copy = copy;
    EXPECT_EQ(copy.Data()[6], 22.0f);
    copy = all;
    EXPECT_EQ(copy.GetBounds(), all.GetBounds());
    EXPECT_EQ(copy.Data()[14], 18.0f);
}

TEST(TComplexRaster, ElementWiseArithmetic) {
    // Square roots: principal roots, the imaginary part keeps y's sign.
    TComplexRaster roots = ComplexOf(5, 1, {-4, 0, 3, 4, 0, 0, -3, -4, 4, 0});
    roots.Sqrt();
    const float expectedRoots[] = {0, 2, 2, 1, 0, 0, 1, -2, 2, 0};
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(roots.Data()[i], expectedRoots[i]) << i;

    // (1 + 2i) / (3 + 4i) and (1 + 2i) / 4i take the two branches of the
    // scaled division; (1 + 2i)(3 + 4i) = -5 + 10i.
    TComplexRaster quotient = ComplexOf(2, 1, {1, 2, 1, 2});
    quotient.Divide(ComplexOf(2, 1, {3, 4, 0, 4}));
    EXPECT_FLOAT_EQ(quotient.Data()[0], 0.44f);
    EXPECT_FLOAT_EQ(quotient.Data()[1], 0.08f);
    EXPECT_FLOAT_EQ(quotient.Data()[2], 0.5f);
    EXPECT_FLOAT_EQ(quotient.Data()[3], -0.25f);
    TComplexRaster product = ComplexOf(1, 1, {1, 2});
    product.Multiply(ComplexOf(1, 1, {3, 4}));
    product.Conjugate();
    EXPECT_EQ(product.Data()[0], -5.0f);
    EXPECT_EQ(product.Data()[1], -10.0f);

    // Only real parts are normalised; a largest real part of 0 clears them.
    TComplexRaster normalised = ComplexOf(3, 1, {2, 7, -4, 1, 8, 3});
    normalised.NormaliseToMax();
    EXPECT_EQ(normalised.Data()[0], 0.25f);
    EXPECT_EQ(normalised.Data()[2], -0.5f);
    EXPECT_EQ(normalised.Data()[4], 1.0f);
    EXPECT_EQ(normalised.Data()[5], 3.0f);
    TComplexRaster nonPositive = ComplexOf(2, 1, {-2, 1, 0, 1});
    nonPositive.NormaliseToMax();
    EXPECT_EQ(nonPositive.Data()[0], 0.0f);
    EXPECT_EQ(nonPositive.Data()[2], 0.0f);

    // Real parts below 0 (or not a number) give 0, above 255 give 255, the
    // rest truncated.
    const TComplexRaster bytes = ComplexOf(5, 1, {-5, 0, 300, 0, 12.7f, 0, kNaN, 0, 255, 0});
    const HostPtr<TMonoRaster> mono = bytes.ToMonoRaster();
    const uint8_t expectedBytes[] = {0, 255, 12, 0, 255};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mono->Data()[i], expectedBytes[i]) << i;
}

TEST(TComplexRaster, InverseUndoesForwardOnTheRealParts) {
    const HostPtr<TMonoRaster> picture = MonoView({0, 0, 12, 10}, {3, 4});
    TComplexRaster raster(*picture);
    raster.Forward();
    EXPECT_NE(raster.Data()[2], static_cast<float>(picture->Data()[1]));
    raster.Inverse();
    for (int32_t i = 0; i < 120; ++i) EXPECT_NEAR(raster.Data()[2 * i], picture->Data()[i], 1e-3) << i;
}

// A width × height surface of zeros with the given values at (x, y).
struct SurfaceValue {
    int32_t x, y;
    float value;
};
IntPoint PeakOf(int32_t width, int32_t height, std::initializer_list<SurfaceValue> values, double& confidence,
                float background = 0) {
    std::vector<float> surface(static_cast<std::size_t>(width * height), background);
    for (const SurfaceValue& v : values) surface[static_cast<std::size_t>(v.y * width + v.x)] = v.value;
    return ReadCorrelationPeak(surface.data(), 1, width, height, confidence);
}

TEST(CorrelationPeak, ShiftFollowsTheHalfOfTheAxisThePeakLiesIn) {
    static const struct {
        int32_t px, py;
        IntPoint shift;
    } kCases[] = {{0, 0, {0, 0}}, {33, 0, {31, 0}}, {32, 0, {-32, 0}}, {1, 47, {-1, 1}}, {63, 24, {1, -24}}};
    for (const auto& c : kCases) {
        double confidence = 0;
        EXPECT_EQ(PeakOf(64, 48, {{c.px, c.py, 1.0f}}, confidence), c.shift) << c.px << "," << c.py;
        EXPECT_EQ(confidence, 100.0);
    }
}

TEST(CorrelationPeak, ConfidenceComparesThePeakWithTheBestValueOutsideItsBlock) {
    double confidence = 0;
    // Values within two pixels of the peak on both axes never count ...
    EXPECT_EQ(PeakOf(16, 16, {{8, 8, 1.0f}, {10, 10, 1.0f}, {6, 7, 0.9f}, {9, 12, 0.25f}}, confidence),
              (IntPoint{-8, -8}));
    EXPECT_FLOAT_EQ(static_cast<float>(confidence), 75.0f);
    // ... and the first of two equal maxima is the peak, the second then
    // leaves no confidence.
    EXPECT_EQ(PeakOf(16, 16, {{3, 2, 1.0f}, {11, 2, 1.0f}}, confidence), (IntPoint{-3, -2}));
    EXPECT_EQ(confidence, 0.0);
    // The block does not wrap around the edges.
    EXPECT_EQ(PeakOf(16, 16, {{0, 0, 1.0f}, {15, 0, 0.5f}}, confidence), (IntPoint{0, 0}));
    EXPECT_FLOAT_EQ(static_cast<float>(confidence), 50.0f);
}

TEST(CorrelationPeak, DegenerateSurfacesGiveNoConfidence) {
    double confidence = 1;
    EXPECT_EQ(PeakOf(8, 8, {}, confidence, kNaN), (IntPoint{0, 0}));
    EXPECT_EQ(confidence, 0.0);
    // Not a number somewhere is passed over.
    EXPECT_EQ(PeakOf(8, 8, {{0, 0, kNaN}, {6, 6, 2.0f}}, confidence, 1.0f), (IntPoint{2, 2}));
    EXPECT_FLOAT_EQ(static_cast<float>(confidence), 50.0f);
    // Nothing lies outside the peak's block of a 5 x 4 surface.
    confidence = 1;
    EXPECT_EQ(PeakOf(5, 4, {{2, 1, 1.0f}}, confidence), (IntPoint{-2, -1}));
    EXPECT_EQ(confidence, 0.0);
}

TEST(NormalisedCorrelation, IsOneForAPictureWithItselfAndIgnoresZeros) {
    const HostPtr<TMonoRaster> picture = MonoView({0, 0, 20, 15}, {0, 0});
    EXPECT_DOUBLE_EQ(TComplexRaster::NormalisedCorrelation({0, 0}, *picture, *picture), 1.0);

    // Zero pixels on either side drop out of the sums, whatever the other
    // side holds there.
    const HostPtr<TMonoRaster> holed = MakeMono({0, 0, 20, 15}, [&](int32_t x, int32_t y) {
        return (x + y) % 5 == 0 ? 0 : *picture->PixelAddress(x, y);
    });
    const HostPtr<TMonoRaster> other = MakeMono({0, 0, 20, 15}, [&](int32_t x, int32_t y) {
        return (x + y) % 5 == 0 ? 255 - *picture->PixelAddress(x, y) : *picture->PixelAddress(x, y);
    });
    EXPECT_DOUBLE_EQ(TComplexRaster::NormalisedCorrelation({0, 0}, *holed, *other), 1.0);

    // Shifted: the second picture's (x + 3, y - 2) meets the first's (x, y).
    const HostPtr<TMonoRaster> moved = MonoView({0, 0, 20, 15}, {-3, 2});
    EXPECT_DOUBLE_EQ(TComplexRaster::NormalisedCorrelation({-3, 2}, *picture, *moved), 1.0);
    EXPECT_LT(TComplexRaster::NormalisedCorrelation({0, 0}, *picture, *moved), 0.5);
}

TEST(NormalisedCorrelation, IsNotANumberWithoutCommonContent) {
    const HostPtr<TMonoRaster> picture = MonoView({0, 0, 10, 10}, {0, 0});
    const HostPtr<TMonoRaster> flat = MakeMono({0, 0, 10, 10}, [](int32_t, int32_t) { return 7; });
    EXPECT_TRUE(std::isnan(TComplexRaster::NormalisedCorrelation({0, 0}, *picture, *flat)));
    EXPECT_TRUE(std::isnan(TComplexRaster::NormalisedCorrelation({10, 0}, *picture, *picture)));
}

// Both correlations of a pair: the complex one, and the real-input one the
// offset search uses, which must agree with it.
struct BothCorrelations {
    IntPoint complexShift, realShift;
    double complexConfidence = 0, realConfidence = 0;
};
BothCorrelations Correlate(const TMonoRaster& a, const TMonoRaster& b) {
    BothCorrelations result;
    TComplexRaster first(a), second(b);
    result.complexShift = TComplexRaster::Correlate(first, second, result.complexConfidence, false);
    result.realShift = PhaseCorrelate(a, b, result.realConfidence);
    return result;
}

TEST(PhaseCorrelation, FindsTheShiftThatMovesTheCopyBack) {
    const HostPtr<TMonoRaster> picture = MonoView({0, 0, 64, 64}, {0, 0});
    BothCorrelations same = Correlate(*picture, *picture);
    EXPECT_EQ(same.complexShift, (IntPoint{0, 0}));
    EXPECT_EQ(same.realShift, (IntPoint{0, 0}));
    EXPECT_GT(same.complexConfidence, 90.0);

    // Content displaced cyclically 5 columns right and 3 rows up.
    const HostPtr<TMonoRaster> displaced = MakeMono({0, 0, 64, 64}, [&](int32_t x, int32_t y) {
        return *picture->PixelAddress((x - 5 + 64) % 64, (y + 3) % 64);
    });
    BothCorrelations moved = Correlate(*picture, *displaced);
    EXPECT_EQ(moved.complexShift, (IntPoint{-5, 3}));
    EXPECT_EQ(moved.realShift, (IntPoint{-5, 3}));
    EXPECT_GT(moved.complexConfidence, 90.0);

    // Plans released at the end of a run are made again, to the same result.
    ReleaseTransformPlans();
    const BothCorrelations again = Correlate(*picture, *displaced);
    EXPECT_EQ(again.realShift, moved.realShift);
    EXPECT_EQ(again.realConfidence, moved.realConfidence);
    EXPECT_EQ(again.complexConfidence, moved.complexConfidence);
}

TEST(PhaseCorrelation, RealInputFormAgreesWithTheComplexForm) {
    static const struct {
        IntRect window;
        IntPoint origin;
    } kCases[] = {
        {{0, 0, 12, 16}, {0, 0}},    {{0, 0, 25, 18}, {7, -3}},    {{0, 0, 63, 49}, {-20, 11}},
        {{0, 0, 128, 96}, {70, 30}}, {{0, 0, 250, 198}, {-9, 88}}, {{0, 0, 1, 1}, {0, 0}},
    };
    const HostPtr<TMonoRaster> reference = MonoView({0, 0, 250, 198}, {0, 0});
    for (const auto& c : kCases) {
        const TMonoRaster first(*reference, c.window);
        const HostPtr<TMonoRaster> second = MonoView(c.window, c.origin);
        const BothCorrelations both = Correlate(first, *second);
        EXPECT_EQ(both.realShift, both.complexShift) << c.window.Width() << "x" << c.window.Height();
        EXPECT_NEAR(both.realConfidence, both.complexConfidence, 1e-3) << c.window.Width();
    }
    // A featureless pair has a surface that is not a number everywhere.
    const HostPtr<TMonoRaster> flat = MakeMono({0, 0, 16, 16}, [](int32_t, int32_t) { return 9; });
    const BothCorrelations featureless = Correlate(*flat, *flat);
    EXPECT_EQ(featureless.complexConfidence, 0.0);
    EXPECT_EQ(featureless.realConfidence, 0.0);
    EXPECT_EQ(featureless.realShift, (IntPoint{0, 0}));
}

TEST(PhaseCorrelation, KeepsTheSurfaceWhenAsked) {
    // b(x, y) = a(x + 2, y + 1): shift (2, 1), read off a peak at (14, 15).
    const HostPtr<TMonoRaster> a = MonoView({0, 0, 16, 16}, {0, 0}), b = MonoView({0, 0, 16, 16}, {2, 1});
    TComplexRaster first(*a), second(*b);
    double confidence = 0;
    EXPECT_EQ(TComplexRaster::Correlate(first, second, confidence, true), (IntPoint{2, 1}));
    const float peak = first.Data()[2 * (15 * 16 + 14)];
    for (int32_t i = 0; i < 256; ++i) EXPECT_LE(first.Data()[2 * i], peak) << i;
}

TEST(SubPixelCorrelation, ReadsTheFractionOfAShiftOffThePeak) {
    static const DoublePoint kShifts[] = {{3.3, -1.6}, {-5.7, 2.4}, {0.2, 0.45}, {-12.35, -7.8}};
    for (const DoublePoint d : kShifts) {
        // b(q) = a(q + d): d moves the copy's content back onto the first's.
        const HostPtr<TMonoRaster> a = InterpolatedView({0, 0, 128, 96}, {0, 0}),
                                   b = InterpolatedView({0, 0, 128, 96}, d);
        double confidence = 0, integerConfidence = 0;
        DoublePoint fraction;
        const IntPoint shift = PhaseCorrelate(*a, *b, confidence, fraction);
        EXPECT_EQ(shift, PhaseCorrelate(*a, *b, integerConfidence)) << d.x << "," << d.y;
        EXPECT_EQ(confidence, integerConfidence);
        EXPECT_LE(std::fabs(fraction.x), 0.5);
        // A parabola stands in for the peak's true shape: within a quarter.
        EXPECT_NEAR(shift.x + fraction.x, d.x, 0.25) << d.x << "," << d.y;
        EXPECT_NEAR(shift.y + fraction.y, d.y, 0.25) << d.x << "," << d.y;
    }
}

TEST(SubPixelCorrelation, ParabolaVertexOnlyWhereThePeakBends) {
    EXPECT_DOUBLE_EQ(ParabolaVertex(1, 2, 1), 0);
    EXPECT_DOUBLE_EQ(ParabolaVertex(1, 3, 2), 1.0 / 6);
    EXPECT_DOUBLE_EQ(ParabolaVertex(2, 3, 1), -1.0 / 6);
    EXPECT_DOUBLE_EQ(ParabolaVertex(0, 1, 1.5), 0.5);  // not a peak: clamped
    EXPECT_DOUBLE_EQ(ParabolaVertex(2, 2, 2), 0);
    EXPECT_DOUBLE_EQ(ParabolaVertex(3, 1, 3), 0);
    EXPECT_DOUBLE_EQ(ParabolaVertex(kNaN, 1, 0), 0);

    // A surface a pixel wide has no neighbours of its own: no fraction.
    const HostPtr<TMonoRaster> column = MonoView({0, 0, 1, 32}, {0, 0}),
                               moved = MonoView({0, 0, 1, 32}, {0, 3});
    double confidence = 0;
    DoublePoint fraction{9, 9};
    PhaseCorrelate(*column, *moved, confidence, fraction);
    EXPECT_EQ(fraction.x, 0);
}

}  // namespace
}  // namespace vl
