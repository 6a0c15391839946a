#include <gtest/gtest.h>

#include "BlendFixtures.h"
#include "blend/SeamFeather.h"
#include "blend/TBlendTrapezoid.h"
#include "raster/TColorRaster.h"
#include "raster/TSlicedColorRaster.h"

namespace vl {
namespace {

using test::Alpha;
using test::FillAlphaOfStored;

BlendPolygon Quad(DoublePoint a, DoublePoint b, DoublePoint c, DoublePoint d, double value) {
    BlendPolygon polygon;
    for (DoublePoint p : {a, b, c, d}) polygon.Add(p, value);
    return polygon;
}

TEST(BlendTrapezoid, SamplesAtPixelCentres) {
    TColorRaster r({0, 0, 20, 20});
    r.FillRect(0xFF000000u, kAllRect);
    TBlendTrapezoid trapezoid(r);
    BlendPolygon ramp;
    ramp.Add({0, 0}, 0);
    ramp.Add({10, 0}, 1);
    ramp.Add({10, 10}, 1);
    ramp.Add({0, 10}, 0);
    trapezoid.ScanPolygon(ramp);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(Alpha(r, x, y), TruncateToInt((x + 0.5) / 10 * 255)) << x << "," << y;
    // Pixel centres at x + 0.5 = 10.5 or y + 0.5 = 10.5 lie outside.
    EXPECT_EQ(Alpha(r, 10, 5), 255);
    EXPECT_EQ(Alpha(r, 5, 10), 255);
}

TEST(BlendTrapezoid, NeverWritesOutsideItsArea) {
    // Only columns 5..14 are stored; a write beyond them would land in a
    // neighbouring row's stored pixels.
    TSlicedColorRaster r({0, 0, 20, 10}, 5, 15);
    FillAlphaOfStored(r, 9);
    TBlendTrapezoid trapezoid(r);
    EXPECT_EQ(trapezoid.Area(), (IntRect{5, 0, 15, 10}));
    static const struct {
        const char* what;
        double left, right;
    } kCases[] = {{"left of the stored columns", -50, 4.9}, {"right of them", 15.1, 90}};
    for (const auto& c : kCases) {
        trapezoid.ScanPolygon(Quad({c.left, -30}, {c.right, -30}, {c.right, 40}, {c.left, 40}, 1));
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 5; x < 15; ++x) ASSERT_EQ(Alpha(r, x, y), 9) << c.what << " " << x << "," << y;
    }
    // Covering everything and more writes every stored pixel.
    trapezoid.ScanPolygon(Quad({-50, -30}, {90, -30}, {90, 40}, {-50, 40}, 1));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 5; x < 15; ++x) ASSERT_EQ(Alpha(r, x, y), 255) << x << "," << y;
}

TEST(BlendTrapezoid, OpaqueAtSeamFadesToTheBandEdgeAndClearsTheCorner) {
    // Seam x = 50 (raster at (100, 200) on the canvas), the inside corner at x = 90.
    TColorRaster r({100, 200, 200, 300});
    r.FillRect(0xFF000000u, kAllRect);
    TBlendTrapezoid(r).FeatherSeam({150, 200}, {150, 300}, {190, 250}, 8, SeamMode::kOpaqueAtSeam);
    for (int32_t x = 0; x < 100; ++x) {
        int32_t expected = 255;
        if (x >= 50 && x < 58)
            expected = TruncateToInt((1 - (x + 0.5 - 50) / 8) * 255);
        else if (x >= 58 && x <= 90)
            expected = 0;  // the corner triangle up to P3 pushed to 91.5
        ASSERT_EQ(Alpha(r, x, 50), expected) << "column " << x;
    }
}

TEST(BlendTrapezoid, BandNarrowsToTheFarPointsDistance) {
    static const struct {
        double farX;
        int32_t firstChanged, lastChanged;
    } kCases[] = {
        // The full width of 8 (from x = 58 back to the seam pushed out to 49.4).
        {90.0, 49, 57},
        // 5.7 away: a band of 5 (x = 55 back to the seam pushed out to 49.9).
        {55.7, 50, 54},
    };
    for (const auto& c : kCases) {
        TColorRaster r({0, 0, 100, 100});
        r.FillRect(0x64000000u, kAllRect);  // alpha 100
        TBlendTrapezoid(r).FeatherSeam({50, 0}, {50, 100}, {c.farX, 50}, 8, SeamMode::kTransparentAtSeam);
        int32_t first = -1, last = -1, previous = -1;
        for (int32_t x = 0; x < 100; ++x) {
            if (Alpha(r, x, 50) == 100) continue;
            if (first < 0) first = x;
            last = x;
            EXPECT_GT(Alpha(r, x, 50), previous) << "rising toward the band edge at " << x;
            previous = Alpha(r, x, 50);
        }
        EXPECT_EQ(first, c.firstChanged) << c.farX;
        EXPECT_EQ(last, c.lastChanged) << c.farX;
    }
}

TEST(SeamPoints, CrossingsAndWhichOutlineHoldsThem) {
    const DoubleQuad square = DoubleQuad::FromRect({0, 0, 100, 100});
    static const struct {
        const char* what;
        DoubleQuad other;
        int count;
        bool bInA, aInB;
    } kCases[] = {
        {"overlapping squares", DoubleQuad::FromRect({50, 50, 150, 150}), 2, false, false},
        {"a diamond's corner reaching in through the bottom edge",
         {{DoublePoint{50, 90}, {80, 120}, {50, 150}, {20, 120}}},
         2,
         true,
         false},
        {"one edge of a diamond cutting off the square's bottom-right corner",
         {{DoublePoint{60, 120}, {120, 60}, {200, 140}, {140, 200}}},
         2,
         false,
         true},
        {"disjoint", DoubleQuad::FromRect({200, 0, 300, 100}), 0, false, false},
        {"a band across the square", DoubleQuad::FromRect({-10, 40, 110, 60}), 4, false, false},
    };
    for (const auto& c : kCases) {
        const SeamCrossings s = SeamPoints(square, c.other);
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.bInA, c.bInA) << c.what;
        EXPECT_EQ(s.aInB, c.aInB) << c.what;
    }
}

TEST(SeamPoints, InsideCornerIsTheLastOneInside) {
    const DoubleQuad square = DoubleQuad::FromRect({0, 0, 100, 100});
    DoublePoint corner;
    ASSERT_TRUE(InsideCorner({{DoublePoint{50, 90}, {80, 120}, {50, 150}, {20, 120}}}, square, corner));
    EXPECT_EQ(corner, (DoublePoint{50, 90}));
    ASSERT_TRUE(InsideCorner({{DoublePoint{10, 10}, {20, 10}, {200, 200}, {10, 20}}}, square, corner));
    EXPECT_EQ(corner, (DoublePoint{10, 20}));
    EXPECT_FALSE(InsideCorner(DoubleQuad::FromRect({200, 0, 300, 100}), square, corner));
}

TEST(FadeAlongSeam, EqualEndsLeaveTheRasterAlone) {
    TColorRaster r({0, 0, 30, 30});
    r.FillRect(0xFF000000u, kAllRect);
    FadeAlongSeam(r, {10, 10}, {10, 10}, {0, 0}, 8);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(Alpha(r, x, y), 255);
}

TEST(FadeAlongSeam, ClearsTheFarSideBeyondTheRamp) {
    // A vertical seam at x = 50 of a raster at (100, 0); the far point lies on
    // the left, as does the frame's origin, so the rows above the seam's top
    // are cleared too.
    TColorRaster r({100, 0, 200, 100});
    r.FillRect(0xFF000000u, kAllRect);
    FadeAlongSeam(r, {150, 100}, {150, 20}, {110, 50}, 4);
    EXPECT_EQ(Alpha(r, 30, 10), 0);    // above the seam's top
    EXPECT_EQ(Alpha(r, 30, 50), 0);    // far side
    EXPECT_EQ(Alpha(r, 46, 50), 0);    // ramp start x0 = 46: t = 0
    EXPECT_EQ(Alpha(r, 50, 50), 126);  // middle of the 8-pixel ramp
    EXPECT_EQ(Alpha(r, 80, 50), 255);  // near side keeps its alpha
}

}  // namespace
}  // namespace vl
