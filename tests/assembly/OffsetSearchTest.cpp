// The transform-friendly window and the offset search between two pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "assembly/OffsetSearch.h"
#include "assembly/Pictures.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

using test::ColorView;
using test::InterpolatedView;
using test::MakeMono;
using test::MonoView;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TransformFriendly, AcceptsLengthsWithoutPrimeFactorsAboveEleven) {
    for (const int32_t n : {-3, 0, 1, 2, 12, 14, 22, 49, 121, 1000, 750, 1024})
        EXPECT_TRUE(IsTransformFriendly(n)) << n;
    for (const int32_t n : {13, 17, 26, 65, 143, 1019}) EXPECT_FALSE(IsTransformFriendly(n)) << n;
}

TEST(TransformFriendly, RectangleShrinksAboutItsCentre) {
    static const struct {
        IntRect in, out;
    } kCases[] = {
        {{0, 0, 13, 17}, {1, 1, 13, 17}},      // 13 -> 12, 17 -> 16
        {{10, 20, 36, 39}, {11, 21, 36, 39}},  // 26 -> 25, 19 -> 18
        {{-5, 7, 12, 30}, {-4, 8, 12, 30}},    // 17 -> 16, 23 -> 22
        {{0, 0, 39, 12}, {2, 0, 38, 12}},      // 39 -> 36: two pixels on the left, one on the right
        {{3, 4, 15, 20}, {3, 4, 15, 20}},      // 12 and 16 stay
        {{5, 5, 5, 5}, {5, 5, 5, 5}},
    };
    for (const auto& c : kCases) EXPECT_EQ(FftFriendlyRect(c.in), c.out) << c.in.left << "," << c.in.top;
}

TEST(OffsetCandidates, ACyclicShiftStandsForItselfOrOneSizeAway) {
    IntPoint out[4];
    ASSERT_EQ(CyclicCandidates({3, 0}, 64, 48, out), 2);
    EXPECT_EQ(out[0], (IntPoint{3, 0}));
    EXPECT_EQ(out[1], (IntPoint{-61, 0}));
    ASSERT_EQ(CyclicCandidates({0, -5}, 64, 48, out), 2);
    EXPECT_EQ(out[0], (IntPoint{0, -5}));
    EXPECT_EQ(out[1], (IntPoint{0, 43}));
    ASSERT_EQ(CyclicCandidates({-7, 9}, 64, 48, out), 4);
    EXPECT_EQ(out[0], (IntPoint{-7, 9}));
    EXPECT_EQ(out[1], (IntPoint{-7, -39}));
    EXPECT_EQ(out[2], (IntPoint{57, 9}));
    EXPECT_EQ(out[3], (IntPoint{57, -39}));
}

TEST(OffsetCandidates, TheBestCorrelationWinsUnlessItRestsOnASliver) {
    // The best correlation is chosen; ties keep the earlier candidate.
    OffsetCandidate plain[] = {{{3, 0}, 4000, 0.5}, {{-61, 0}, 200, 0.8}};
    EXPECT_EQ(ChooseCandidate(plain, 2), 1u);
    OffsetCandidate tie[] = {{{1, 1}, 100, 0.7}, {{2, 2}, 100, 0.7}};
    EXPECT_EQ(ChooseCandidate(tie, 2), 0u);

    // The best correlation on the least overlap, under 1/40 of the largest:
    // distrusted, and a candidate correlating above 0.2 over more than twice
    // the least overlap takes over.
    // Exactly twice the least overlap does not qualify; each taker raises
    // the bar to its own correlation.
    OffsetCandidate sliver[] = {
        {{1, 1}, 99, 0.95}, {{2, 2}, 4000, 0.1}, {{3, 3}, 198, 0.5}, {{4, 4}, 300, 0.4}};
    EXPECT_EQ(ChooseCandidate(sliver, 4), 3u);
    EXPECT_EQ(sliver[0].correlation, -1.0);
    OffsetCandidate raised[] = {
        {{1, 1}, 99, 0.95}, {{2, 2}, 4000, 0.1}, {{3, 3}, 199, 0.5}, {{4, 4}, 300, 0.4}};
    EXPECT_EQ(ChooseCandidate(raised, 4), 2u);
    // 1/40 of the largest overlap by integer division: 4039 / 40 = 100 is
    // not above 100, 4040 / 40 = 101 is.
    OffsetCandidate edge[] = {{{1, 1}, 100, 0.95}, {{2, 2}, 4039, 0.1}};
    EXPECT_EQ(ChooseCandidate(edge, 2), 0u);
    EXPECT_EQ(edge[0].correlation, 0.95);
    // Nothing qualifies: the choice stays on the sliver, now at -1.
    OffsetCandidate none[] = {{{1, 1}, 100, 0.9}, {{2, 2}, 4040, 0.15}};
    EXPECT_EQ(ChooseCandidate(none, 2), 0u);
    EXPECT_EQ(none[0].correlation, -1.0);
}

TEST(OffsetCandidates, ConfidenceFollowsTheChosenCorrelation) {
    static const struct {
        double confidence, correlation, adjusted;
    } kCases[] = {
        {60, 0.15, 6},   {25, 0.95, 50},    {60, 0.95, 60},  {25, 0.5, 25},
        {100, 0.2, 100}, {29.9, 0.9, 29.9}, {200, -1.0, 20}, {40, kNaN, 40},
    };
    for (const auto& c : kCases)
        EXPECT_DOUBLE_EQ(AdjustedConfidence(c.confidence, c.correlation), c.adjusted)
            << c.confidence << " at " << c.correlation;
}

TEST(FindOffset, RecoversKnownShiftsBetweenWindows) {
    // The second window's content lies at (dx, dy) from the first's, so the
    // offset that brings it back onto the first is (dx, dy). Shifts beyond
    // half the window are read through the cyclic ambiguity.
    static const IntPoint kShifts[] = {{0, 0},    {3, 0},   {0, -7},    {-5, 3},
                                       {20, -17}, {40, 10}, {-44, -20}, {9, 38}};
    const IntRect window{0, 0, 64, 56};
    const HostPtr<TMonoRaster> first = MonoView(window, {100, 100});
    for (const IntPoint shift : kShifts) {
        const HostPtr<TMonoRaster> second = MonoView(window, IntPoint{100, 100} + shift);
        double confidence = 0;
        EXPECT_EQ(FindOffset(*first, *second, confidence), shift) << shift.x << "," << shift.y;
        EXPECT_GT(confidence, 20.0) << shift.x << "," << shift.y;
    }
}

TEST(FindOffset, SubPixelOffsetAddsTheFractionToTheChosenShift) {
    // Whole shifts keep FindOffset's result and confidence, give or take
    // the peak's asymmetry; fractions are read through the cyclic ambiguity.
    const IntRect window{0, 0, 64, 56};
    const HostPtr<TMonoRaster> first = InterpolatedView(window, {100, 100});
    static const DoublePoint kShifts[] = {{3, 0},      {-5, 3},        {40, 10},
                                          {3.4, -0.3}, {-20.6, 17.25}, {41.3, -9.7}};
    for (const DoublePoint shift : kShifts) {
        const HostPtr<TMonoRaster> second = InterpolatedView(window, DoublePoint{100, 100} + shift);
        double confidence = 0, integerConfidence = 0;
        const DoublePoint found = FindSubPixelOffset(*first, *second, confidence);
        const IntPoint whole = FindOffset(*first, *second, integerConfidence);
        EXPECT_EQ(confidence, integerConfidence) << shift.x << "," << shift.y;
        EXPECT_LE((found - DoublePoint(whole)).Length(), 0.75) << shift.x << "," << shift.y;
        EXPECT_NEAR(found.x, shift.x, 0.25) << shift.x << "," << shift.y;
        EXPECT_NEAR(found.y, shift.y, 0.25) << shift.x << "," << shift.y;
    }
}

TEST(FindOffset, ReadsColourPicturesThroughTheirLuminance) {
    const IntRect window{30, 40, 90, 88};
    const HostPtr<TColorRaster> first = ColorView(window, {0, 0});
    const HostPtr<TColorRaster> second = ColorView(window, {-12, 31});
    double confidence = 0;
    EXPECT_EQ(FindOffset(*first, *second, confidence), (IntPoint{-12, 31}));
    EXPECT_GT(confidence, 20.0);
}

TEST(FindOffset, FeaturelessPicturesGiveNoConfidence) {
    const HostPtr<TMonoRaster> flat = MakeMono({0, 0, 32, 32}, [](int32_t, int32_t) { return 80; });
    const HostPtr<TMonoRaster> textured = MonoView({0, 0, 32, 32}, {0, 0});
    double confidence = 1;
    EXPECT_EQ(FindOffset(*flat, *flat, confidence), (IntPoint{0, 0}));
    EXPECT_EQ(confidence, 0.0);
    FindOffset(*flat, *textured, confidence);
    EXPECT_FALSE(confidence > 15.0);
}

}  // namespace
}  // namespace vl
