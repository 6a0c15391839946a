/*
 * Checks the geometry of an infinite line given by an origin and a direction, and of segments
 * given by their end points. Clipping runs through a table of cases, while sides, distances,
 * projections and crossings are compared with values worked out by hand. Degenerate input, such as
 * a zero direction, parallel lines or a segment of one point, must give a defined answer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/DoubleLine.h"

namespace vl {
namespace {

TEST(DoubleLine, ClipToRectangle) {
    // Right and bottom edges count as part of the rectangle here: the corner (100, 50) is a hit.
    constexpr IntRect r{0, 0, 100, 50};
    static const struct {
        const char* what;
        DoubleLine line;
        bool found;
        DoublePoint first, second;
    } kCases[] = {
        {"horizontal through the middle", DoubleLine::Through({-10, 20}, {10, 20}), true, {0, 20}, {100, 20}},
        {"diagonal through two corners: repeated crossings collapse",
         DoubleLine::Through({0, 0}, {100, 50}),
         true,
         {0, 0},
         {100, 50}},
        {"touching one corner only", DoubleLine::Through({100, 50}, {110, 40}), true, {100, 50}, {100, 50}},
        {"missing the rectangle", DoubleLine::Through({0, 60}, {10, 60}), false, {}, {}},
        {"zero direction inside", DoubleLine({5, 5}, {0, 0}), true, {5, 5}, {5, 5}},
        {"zero direction outside", DoubleLine({500, 5}, {0, 0}), false, {}, {}},
    };
    for (const auto& c : kCases) {
        DoublePoint a, b;
        ASSERT_EQ(c.line.ClipTo(r, a, b), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(a, c.first) << c.what;
        EXPECT_EQ(b, c.second) << c.what;
    }
}

TEST(DoubleLine, SidesDistancesAndProjection) {
    const DoubleLine line = DoubleLine::Through({0, 0}, {10, 0});  // left normal (0, 10): +y
    EXPECT_EQ(line.Side({3, 2}), 1);
    EXPECT_EQ(line.Side({3, -2}), -1);
    EXPECT_EQ(line.Side({30, 0}), 0);
    // The direction is 10 long; without dividing by that length the result would be 20, not 2.
    EXPECT_DOUBLE_EQ(line.SignedDistance({3, 2}), 2.0);
    EXPECT_DOUBLE_EQ(line.SignedDistance({3, -4}), -4.0);
    EXPECT_EQ(line.Projection({3, -4}), (DoublePoint{3, 0}));
    // A line without direction projects the point onto its origin.
    EXPECT_EQ(DoubleLine({7, 8}, {0, 0}).Projection({1, 1}), (DoublePoint{7, 8}));

    const DoubleLine moved = line.Offset(3);
    EXPECT_EQ(moved.origin, (DoublePoint{0, 3}));
    EXPECT_EQ(moved.direction, line.direction);
}

TEST(DoubleLine, LineAndSegmentIntersections) {
    DoublePoint at;
    ASSERT_TRUE(DoubleLine::Through({0, 0}, {1, 1}).Intersect(DoubleLine::Through({0, 4}, {4, 0}), at));
    EXPECT_EQ(at, (DoublePoint{2, 2}));
    EXPECT_FALSE(DoubleLine::Through({0, 0}, {1, 1}).Intersect(DoubleLine::Through({0, 1}, {1, 2}), at));

    EXPECT_TRUE(DoubleLine::IntersectSegments({0, 0}, {4, 4}, {0, 4}, {4, 0}, at));
    // The lines cross at (2, 2), beyond the end of the second segment.
    EXPECT_FALSE(DoubleLine::IntersectSegments({0, 0}, {4, 4}, {0, 4}, {1, 3}, at));
    // Segment ends count as on the segment.
    EXPECT_TRUE(DoubleLine::IntersectSegments({0, 0}, {2, 2}, {0, 4}, {4, 0}, at));
    EXPECT_TRUE(DoubleLine::OnSegment({1, 1}, {1, 1}, {1, 1}));
    EXPECT_FALSE(DoubleLine::OnSegment({1, 1.5}, {1, 1}, {1, 1}));
}

TEST(DoubleLine, PointsAtCoordinates) {
    const DoubleLine line = DoubleLine::Through({0, 0}, {2, 1});
    // Direction (2, 1) is followed twice to x = 4, giving y = 2, and three times to y = 3, giving
    // x = 6.
    EXPECT_EQ(line.PointAtX(4), (DoublePoint{4, 2}));
    EXPECT_EQ(line.PointAtY(3), (DoublePoint{6, 3}));
    const DoubleLine vertical = DoubleLine::Through({5, 0}, {5, 1});
    // A vertical line has no point at x = 4, so y is infinite; at x = 5 the origin is returned
    // instead of 0 / 0.
    EXPECT_TRUE(std::isinf(vertical.PointAtX(4).y));
    EXPECT_EQ(vertical.PointAtX(5), (DoublePoint{5, 0}));
    EXPECT_EQ(vertical.PointAtY(7), (DoublePoint{5, 7}));
}

}  // namespace
}  // namespace vl
