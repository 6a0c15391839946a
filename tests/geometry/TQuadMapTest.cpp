/*
 * Tests the maps between a source rectangle and a destination quadrilateral, both point by point
 * and as a scan over destination rows. A scan hands out one span per NextSpan call, with a start
 * vertex and a per-pixel step, and the tests walk it as a warp would and compare each position
 * with the exact MapPoint. MapPoint leads from destination to source, MapPointFromSource the other
 * way. TQuadMap and TFullQuadMap go through the same checks, since both must describe the same
 * map. The scan position is state of the map object, so the order of NextSpan calls matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "geometry/TFullQuadMap.h"
#include "geometry/TQuadMap.h"

namespace vl {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The vertex carries u and v already multiplied by q, because only those products change linearly
// along a row. Multiplying by 1/q gives back the source position.
DoublePoint SourceOf(const ScanVertex& p) {
    return {p.u * p.invQ, p.v * p.invQ};
}

// Moves one pixel to the right. The reciprocal has to be computed afresh, since 1/q does not
// change by a constant amount when q does; left stale, it would make the next SourceOf wrong.
void Advance(ScanVertex& start, const ScanVertex& step) {
    start.q += step.q;
    start.u += step.u;
    start.v += step.v;
    start.invQ = 1.0f / start.q;
}

// A convex quadrilateral near (0, 0, 400, 300) with some perspective.
const DoubleQuad kProjectiveQuad{{{{12.25, 7.5}, {390.0, 31.0}, {352.75, 288.0}, {30.5, 260.25}}}};

TEST(TQuadMap, IdentityScanCoversTheRectangle) {
    constexpr int32_t w = 7, h = 5;
    TQuadMap map(IntRect{0, 0, w, h}, DoubleQuad::FromRect({0, 0, w, h}));
    EXPECT_EQ(map.GetBounds(), (IntRect{0, 0, w + 1, h + 1}));

    // The scan is restartable: a second pass gives the same rows.
    for (int pass = 0; pass < 2; ++pass) {
        // Columns run from 0 to w inclusive, but rows only from 0 to h - 1: with w = 7 and h = 5
        // the scan gives five spans of eight pixels.
        int32_t xLeft, xRight, y, expectedY = 0;
        ScanVertex start, step;
        while (map.NextSpan(xLeft, xRight, y, start, step)) {
            EXPECT_EQ(y, expectedY) << "pass " << pass;
            EXPECT_EQ(xLeft, 0);
            EXPECT_EQ(xRight, w);
            for (int32_t x = xLeft; x <= xRight; ++x, Advance(start, step)) {
                EXPECT_NEAR(SourceOf(start).x, x, 1e-5) << "at " << x << "," << y;
                EXPECT_NEAR(SourceOf(start).y, y, 1e-5) << "at " << x << "," << y;
            }
            ++expectedY;
        }
        EXPECT_EQ(expectedY, h) << "pass " << pass;
    }

    // The default map is that of (0, 0, 100, 100) onto itself.
    TQuadMap identity;
    // Both comparisons are exact: the corners are stored as given, and the bounds reach one past
    // the far corner at 100.
    EXPECT_EQ(identity.Quad(), DoubleQuad::FromRect({0, 0, 100, 100}));
    EXPECT_EQ(identity.GetBounds(), (IntRect{0, 0, 101, 101}));
}

// Every scanned pixel's incrementally interpolated source position agrees
// with the exact mapping, and the spans cover the quadrilateral's area. On
// rows where an edge ends between pixel rows the next edge already applies,
// so a span may reach a pixel or two past the outline there.
TEST(TQuadMap, ScanIsPerspectiveCorrect) {
    constexpr double kOutlineSlack = 2.0;  // source pixels
    // The shoelace formula: half the sum of the cross products of neighbouring corners. The result
    // is positive for this corner order, so it can be compared directly with the pixel count
    // below.
    double area = 0;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint a = kProjectiveQuad[k], b = kProjectiveQuad[(k + 1) & 3];
        area += (a.x * b.y - b.x * a.y) / 2;
    }
    for (bool full : {false, true}) {
        const IntRect source{0, 0, 200, 150};
        TQuadMap plain(source, kProjectiveQuad);
        TFullQuadMap direct(source, kProjectiveQuad);
        // Calls go through the base class for both kinds of map, so the same loop checks the scan
        // of each.
        TQuadMap& map = full ? static_cast<TQuadMap&>(direct) : plain;
        int32_t xLeft, xRight, y, rows = 0;
        double pixels = 0;
        ScanVertex start, step;
        while (map.NextSpan(xLeft, xRight, y, start, step)) {
            ++rows;
            for (int32_t x = xLeft; x <= xRight; ++x, Advance(start, step)) {
                ++pixels;
                // Increments are added across spans of more than 300 pixels, so their rounding
                // error builds up. The limit of 0.02 source pixels bounds that drift against a
                // position computed directly.
                const DoublePoint exact = map.MapPoint({double(x), double(y)});
                ASSERT_NEAR(SourceOf(start).x, exact.x, 0.02) << x << "," << y << " full " << full;
                ASSERT_NEAR(SourceOf(start).y, exact.y, 0.02) << x << "," << y << " full " << full;
                ASSERT_GT(exact.x, -kOutlineSlack) << x << "," << y;
                ASSERT_LT(exact.x, 200 + kOutlineSlack) << x << "," << y;
                ASSERT_GT(exact.y, -kOutlineSlack) << x << "," << y;
                ASSERT_LT(exact.y, 150 + kOutlineSlack) << x << "," << y;
            }
        }
        // Rows ceil(7.5) = 8 up to the row before floor(288).
        EXPECT_EQ(rows, 287 - 8 + 1) << "full " << full;
        // Counting pixels catches gaps and overlong spans, which the position checks miss because
        // they only see pixels that were scanned.
        EXPECT_NEAR(pixels, area, area * 0.01) << "full " << full;
    }
}

TEST(TQuadMap, NextRowSpanPointMatchesTheFollowingRow) {
    TQuadMap map(IntRect{0, 0, 200, 150}, kProjectiveQuad);
    int32_t xLeft, xRight, y;
    ScanVertex start, step, nextStart, nextStep;
    ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
    // Two calls bring the scan to its second row, y = 9, since the quadrilateral starts at row 8.
    // The point asked for next then lies in row 10.
    ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
    // Looks one row ahead at a column of the current row, which is what an interpolation between
    // two rows needs. It must not advance the scan; the last call of the test relies on that.
    map.NextRowSpanPoint(xLeft, nextStart, nextStep);
    const DoublePoint exact = map.MapPoint({double(xLeft), double(y + 1)});
    EXPECT_NEAR(SourceOf(nextStart).x, exact.x, 0.02);
    EXPECT_NEAR(SourceOf(nextStart).y, exact.y, 0.02);
    // The scan itself has not moved.
    int32_t nextY;
    ASSERT_TRUE(map.NextSpan(xLeft, xRight, nextY, start, step));
    EXPECT_EQ(nextY, y + 1);
}

// In edge mode the step vertex is no increment but the right end of the span, so Advance must not
// be applied to it. The start vertex depends on whether the first pixel column equals the left
// bound; the two blocks take one case each.
TEST(TQuadMap, EdgeModeSpans) {
    const IntRect source{0, 0, 10, 10};
    // Left edge at 1.7: bounds.left = 2 = xLeft, so the start is interpolated.
    {
        TQuadMap map(source, DoubleQuad{{{{1.7, 0}, {10, 0}, {10, 10}, {1.7, 10}}}});
        map.SetEdgeMode(true);
        int32_t xLeft, xRight, y;
        ScanVertex start, step;
        ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
        EXPECT_EQ(xLeft, 2);
        // Pixel 2 lies 0.3 to the right of the edge at 1.7. The quadrilateral is 8.3 wide for 10
        // source pixels, so the source position is 0.3 / 8.3 · 10, about 0.36.
        EXPECT_NEAR(SourceOf(start).x, (2 - 1.7) / 8.3 * 10, 1e-4);
        EXPECT_FLOAT_EQ(step.sx, 10.0f);  // the right edge point
    }
    // Left edge at 2.4: bounds.left = 2 but xLeft = 3, so start is the edge point.
    {
        TQuadMap map(source, DoubleQuad{{{{2.4, 0}, {10, 0}, {10, 10}, {2.4, 10}}}});
        map.SetEdgeMode(true);
        int32_t xLeft, xRight, y;
        ScanVertex start, step;
        ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
        EXPECT_EQ(xLeft, 3);
        EXPECT_FLOAT_EQ(start.sx, 2.4f);
        EXPECT_NEAR(SourceOf(start).x, 0.0, 1e-5);
        EXPECT_FLOAT_EQ(step.sx, 10.0f);
        EXPECT_NEAR(SourceOf(step).x, 10.0, 1e-4);
    }
}

TEST(TQuadMap, GrowCoversOneMoreSourcePixel) {
    // Source and destination have the same size, so one source pixel is one destination pixel. The
    // square from (20, 30) to (30, 40) grows to (19, 29) to (31, 41), and the bounds end one
    // further, at 32 and 42.
    TQuadMap map(IntRect{0, 0, 10, 10}, DoubleQuad::FromRect({20, 30, 30, 40}), true);
    EXPECT_EQ(map.GetBounds(), (IntRect{19, 29, 32, 42}));
    int32_t xLeft, xRight, y;
    ScanVertex start, step;
    ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
    EXPECT_EQ(y, 29);
    EXPECT_EQ(xLeft, 19);
    EXPECT_EQ(xRight, 31);
    // The first scanned pixel lies outside the source on purpose, so whoever reads pixels through
    // a grown map has to expect the position (-1, -1).
    EXPECT_NEAR(SourceOf(start).x, -1.0, 1e-5);
    EXPECT_NEAR(SourceOf(start).y, -1.0, 1e-5);
}

TEST(ProjectiveMatrix, Diagnostics) {
    Matrix3x3 m;
    // The message is compared as a whole, so capturing must start right before the call and end
    // right after it.
    CaptureStderr();
    EXPECT_EQ(pmap_quad_rect(5, 0, 5, 10, DoubleQuad::FromRect({0, 0, 10, 10}), m), kMapBad);
    EXPECT_EQ(GetCapturedStderr(), "pmap_quad_rect: null rectangle\n");

    // Corners 1, 2 and 3 on one line.
    const Matrix3x3 untouched{{9, 9, 9, 9, 9, 9, 9, 9, 9}};
    // The nines act as a marker: a failed call must leave the caller's matrix as it was, not half
    // written.
    m = untouched;
    CaptureStderr();
    EXPECT_EQ(pmap_square_quad(DoubleQuad{{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}}, m), kMapBad);
    EXPECT_EQ(GetCapturedStderr(), "pmap_square_quad: bad mapping\n");
    EXPECT_EQ(m, untouched);

    // A map whose source has zero width reports through preparation.
    TQuadMap map(IntRect{5, 0, 5, 10}, DoubleQuad::FromRect({0, 0, 10, 10}));
    // Capturing starts only after the constructor has run, so the message shows that the matrices
    // are prepared at the first query and not on construction.
    CaptureStderr();
    map.GetBounds();
    EXPECT_EQ(GetCapturedStderr(), "pmap_quad_rect: null rectangle\n");
}

TEST(TQuadMap, ParallelogramIsAffine) {
    const DoubleQuad parallelogram{{{{10, 5}, {60, 15}, {70, 55}, {20, 45}}}};
    Matrix3x3 m;
    // The alternating sum of the corners decides the kind. Here x gives 10 - 60 + 70 - 20 = 0 and
    // y gives 5 - 15 + 55 - 45 = 0, so the map is affine. The other quadrilateral gives -55.5 in x
    // and needs perspective.
    EXPECT_EQ(pmap_square_quad(parallelogram, m), kMapAffine);
    EXPECT_EQ(pmap_square_quad(kProjectiveQuad, m), kMapProjective);

    TQuadMap map(IntRect{0, 0, 40, 30}, parallelogram);
    const Matrix3x3& forward = map.Forward();
    // In an affine map the last column holds no perspective terms. Zero is expected exactly, not
    // just nearly.
    EXPECT_EQ(forward[0][2], 0.0);
    EXPECT_EQ(forward[1][2], 0.0);
    EXPECT_NE(forward[2][2], 0.0);
    EXPECT_NEAR(map.MapPoint({60, 15}).x, 40, 1e-9);
    EXPECT_NEAR(map.MapPoint({20, 45}).y, 30, 1e-9);
}

TEST(TQuadMap, MapRectFromSourceGivesTheQuad) {
    const IntRect source{0, 0, 200, 150};
    TQuadMap plain(source, kProjectiveQuad);
    TFullQuadMap direct(source, kProjectiveQuad);
    // This constructor takes a quadrilateral as its source too. Built from a rectangle, it must
    // report that same rectangle and give the same corners as the other two.
    TFullQuadMap general(DoubleQuad::FromRect(source), kProjectiveQuad);
    EXPECT_EQ(general.SourceRect(), source);
    for (TQuadMap* map : {static_cast<TQuadMap*>(&plain), static_cast<TQuadMap*>(&direct),
                          static_cast<TQuadMap*>(&general)}) {
        const DoubleQuad mapped = map->MapRectFromSource(source);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(mapped[k].x, kProjectiveQuad[k].x, 1e-4) << "corner " << k;
            EXPECT_NEAR(mapped[k].y, kProjectiveQuad[k].y, 1e-4) << "corner " << k;
        }
    }
}

TEST(TQuadMap, ConcatenateComposesSourceToDestination) {
    // first: a piece's source onto an intermediate plane; second: that plane
    // onto the canvas.
    TFullQuadMap first(DoubleQuad::FromRect({0, 0, 100, 80}),
                       DoubleQuad{{{{5, 3}, {110, 10}, {104, 95}, {2, 85}}}});
    TFullQuadMap second(DoubleQuad::FromRect({0, 0, 120, 100}), kProjectiveQuad);
    // Concatenating changes the map it is called on, so the work is done on a copy and second
    // stays usable for the expected values.
    TFullQuadMap combined = second;
    // The argument is applied first: a source point goes through first and then through second.
    // Swapping the two would give a different map.
    combined.Concatenate(first);
    for (DoublePoint p : {DoublePoint{0, 0}, DoublePoint{50, 40}, DoublePoint{99, 7}, DoublePoint{13, 77}}) {
        const DoublePoint expected = second.MapPointFromSource(first.MapPointFromSource(p));
        const DoublePoint got = combined.MapPointFromSource(p);
        EXPECT_NEAR(got.x, expected.x, 1e-9) << p.x << "," << p.y;
        EXPECT_NEAR(got.y, expected.y, 1e-9) << p.x << "," << p.y;
        // Going back checks that the inverse was composed along with the forward map.
        const DoublePoint back = combined.MapPoint(got);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
}

// Both solves of the same correspondence give the same map, and every map
// and its inverse round-trip points of sane quadrilaterals.
TEST(TQuadMap, RandomQuadrilateralsRoundTrip) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t w = 50 + static_cast<int32_t>(unit(random) * 900);
        const int32_t h = 50 + static_cast<int32_t>(unit(random) * 700);
        const IntRect source{0, 0, w, h};
        DoubleQuad quad = DoubleQuad::FromRect(source).Offset({unit(random) * 500, unit(random) * 500});
        // Each corner moves by at most a fifth of the side, so neighbouring corners stay at least
        // three fifths of a side apart and the map remains well conditioned.
        for (int k = 0; k < 4; ++k) quad[k] += DoublePoint{jitter(random) * w, jitter(random) * h};

        TQuadMap plain(source, quad);
        TFullQuadMap direct(source, quad);
        for (int point = 0; point < 10; ++point) {
            const DoublePoint p{unit(random) * w, unit(random) * h};
            for (TQuadMap* map : {static_cast<TQuadMap*>(&plain), static_cast<TQuadMap*>(&direct)}) {
                const DoublePoint back = map->MapPoint(map->MapPointFromSource(p));
                ASSERT_NEAR(back.x, p.x, 1e-6) << "trial " << trial;
                ASSERT_NEAR(back.y, p.y, 1e-6) << "trial " << trial;
            }
            const DoublePoint a = plain.MapPointFromSource(p), b = direct.MapPointFromSource(p);
            ASSERT_NEAR(a.x, b.x, 1e-6) << "trial " << trial;
            ASSERT_NEAR(a.y, b.y, 1e-6) << "trial " << trial;
        }
    }
}

TEST(TQuadMap, CopyRestartsTheScan) {
    TQuadMap map(IntRect{0, 0, 10, 10}, DoubleQuad::FromRect({0, 0, 10, 10}));
    int32_t xLeft, xRight, y;
    ScanVertex start, step;
    ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
    ASSERT_TRUE(map.NextSpan(xLeft, xRight, y, start, step));
    // The original stands at row 1 by now. A copy takes over the geometry but not the scan
    // position, so its first span is row 0 again.
    TQuadMap copy(map);
    ASSERT_TRUE(copy.NextSpan(xLeft, xRight, y, start, step));
    EXPECT_EQ(y, 0);
    // Assigning a map to itself leaves its scan where it was.
    const TQuadMap& same = copy;
    copy = same;
    ASSERT_TRUE(copy.NextSpan(xLeft, xRight, y, start, step));
    EXPECT_EQ(y, 1);
}

TEST(TQuadMap, UnreachableCornersScanNothing) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const IntRect source{0, 0, 400, 300};
    DoubleQuad far = kProjectiveQuad;
    // 3e9 exceeds the largest 32-bit integer, 2147483647. Converting it, or a NaN, to an integer
    // is undefined in C++, so such corners have to be caught before the bounds are formed.
    far[2].x = 3e9;
    DoubleQuad undefined = kProjectiveQuad;
    undefined[1].y = kNaN;
    static const struct {
        const char* what;
        DoubleQuad quad;
        bool grow;
    } kCases[] = {
        // A singular map: the grown corners come back non-finite.
        {"all corners at one point, grown", DoubleQuad{}, true},
        {"a corner beyond integer range", far, false},
        {"a corner that is not a number", undefined, false},
    };
    for (const auto& c : kCases) {
        // Capturing keeps any diagnostics out of the test output. It must be ended in every round,
        // because only one capture may be active at a time.
        CaptureStderr();
        TQuadMap map(source, c.quad, c.grow);
        // Empty bounds and a scan without spans belong together: a caller that checks either one
        // does no work on such a map.
        EXPECT_TRUE(map.GetBounds().IsEmpty()) << c.what;
        int32_t xLeft, xRight, y;
        ScanVertex start, step;
        EXPECT_FALSE(map.NextSpan(xLeft, xRight, y, start, step)) << c.what;
        GetCapturedStderr();
    }
}

}  // namespace
}  // namespace vl
