/*
 * Checks the integer and floating-point plane types against values worked out by hand: rectangles
 * that exclude their right and bottom edges, points, and quadrilaterals. Integer results are
 * compared exactly, while the rotations allow 1e-12 for the rounding of sine and cosine. The tests
 * share no state, so each can be read on its own.
 */
#include <gtest/gtest.h>

#include "geometry/DoubleQuad.h"
#include "geometry/IntRect.h"

namespace vl {
namespace {

TEST(IntRect, IntersectionAndUnion) {
    static const struct {
        IntRect a, b, intersection, unionRect;
    } kCases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, {0, 0, 20, 20}},
        // Disjoint: empty result keeps right and bottom, left = right, top = bottom.
        {{0, 0, 10, 10}, {20, 30, 40, 50}, {10, 10, 10, 10}, {0, 0, 40, 50}},
        // An empty operand yields the other in a union.
        {{3, 3, 3, 3}, {1, 2, 5, 6}, {3, 3, 3, 3}, {1, 2, 5, 6}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.a.Intersect(c.b), c.intersection) << c.a.left << "," << c.b.left;
        EXPECT_EQ(c.a.Union(c.b), c.unionRect);
    }
}

TEST(IntRect, EdgesAreHalfOpen) {
    constexpr IntRect r{0, 0, 10, 5};
    EXPECT_TRUE(r.Contains(IntPoint{9, 4}));
    EXPECT_FALSE(r.Contains(IntPoint{10, 4}));
    // Column 10 belongs to no pixel of r, so a rectangle that starts there only touches it, while
    // the one starting at (9, 4) shares exactly one pixel.
    EXPECT_FALSE(r.Intersects(IntRect{10, 0, 20, 5}));
    EXPECT_TRUE(r.Intersects(IntRect{9, 4, 20, 5}));
    EXPECT_EQ((IntRect{-3, -3, 0, 0}.Center()), (IntPoint{-2, -2}));  // arithmetic shift
    // A negative inset moves all four edges outward: left 0 + (-2) = -2, right 10 - (-2) = 12.
    EXPECT_EQ(r.Inset(IntPoint{-2, -2}), (IntRect{-2, -2, 12, 7}));
    EXPECT_EQ((IntRect{5, 5, 1, 1}.Normalized()), (IntRect{1, 1, 5, 5}));
}

TEST(IntRect, AreaIsZeroWhenEmptyAndDoesNotOverflow) {
    EXPECT_EQ((IntRect{0, 0, 10, 5}.Area()), 50);
    EXPECT_EQ((IntRect{5, 5, 1, 10}.Area()), 0);  // reversed edges: empty, not negative
    EXPECT_EQ((IntRect{0, 0, 65536, 65536}.Area()), int64_t{1} << 32);
}

TEST(IntPoint, LengthRoundsHalfUp) {
    EXPECT_EQ((IntPoint{3, 4}.Length()), 5);
    EXPECT_EQ((IntPoint{1, 1}.Length()), 1);  // 1.414
    EXPECT_EQ((IntPoint{1, 2}.Length()), 2);  // 2.236
}

TEST(DoubleQuad, ContainsIsStrict) {
    const DoubleQuad q = DoubleQuad::FromRect(IntRect{0, 0, 10, 10});
    EXPECT_TRUE(q.Contains({5, 5}));
    EXPECT_FALSE(q.Contains({10, 5}));  // on an edge
    EXPECT_FALSE(q.Contains({11, 5}));
}

TEST(DoubleQuad, RotatedAboutCentroidKeepsTheCentroid) {
    // A quarter turn of a 4 × 2 rectangle about its centre (2, 1).
    const DoubleQuad turned =
        DoubleQuad::FromRect(IntRect{0, 0, 4, 2}).RotatedAboutCentroid(1.5707963267948966);
    // Corner (0, 0) lies at (-2, -1) from the centre. The turn takes an offset (x, y) to (y, -x),
    // here (-1, 2), which puts the corner at (1, 3).
    const DoublePoint expected[4] = {{1, 3}, {1, -1}, {3, -1}, {3, 3}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(turned[k].x, expected[k].x, 1e-12) << k;
        EXPECT_NEAR(turned[k].y, expected[k].y, 1e-12) << k;
    }
}

TEST(DoublePoint, Conversions) {
    EXPECT_EQ((DoublePoint{-2.7, 2.7}.Truncated()), (IntPoint{-2, 2}));
    // Halves round away from zero on both sides, so -2.5 gives -3 and not -2.
    EXPECT_EQ((DoublePoint{-2.5, 2.5}.Rounded()), (IntPoint{-3, 3}));
    const DoublePoint r = DoublePoint{1, 0}.Rotated(1.5707963267948966);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, -1, 1e-12);
}

}  // namespace
}  // namespace vl
