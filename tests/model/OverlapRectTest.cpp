// The rectangle two pieces share, inside both outlines.
#include <gtest/gtest.h>

#include <numbers>

#include "assembly/AssemblyFixtures.h"
#include "model/TPiece.h"

namespace vl {
namespace {

using test::MatchingCanvas;

constexpr double kPi = std::numbers::pi;

TEST(OverlapRect, UnrotatedPiecesShareTheirShrunkIntersection) {
    HostPtr<TPiece> a = MatchingCanvas::ScenePiece(100, 80, {0, 0});
    HostPtr<TPiece> b = MatchingCanvas::ScenePiece(100, 80, {0, 0});
    b->MoveTo({60, 30});
    EXPECT_EQ(a->OverlapRect(*b), (IntRect{61, 31, 99, 79}));
    EXPECT_EQ(b->OverlapRect(*a), (IntRect{61, 31, 99, 79}));
    b->MoveTo({200, 0});
    EXPECT_TRUE(a->OverlapRect(*b).IsEmpty());
}

TEST(OverlapRect, LiesInsideTheOutlinesOfRotatedPieces) {
    // For every quarter of rotation, the rectangle keeps clear of the tilted
    // edges of both pieces (up to the truncation of its sides to whole
    // pixels) and still covers a fair part of the overlap.
    for (const double rotation : {0.2, -0.3, kPi / 2 + 0.1, kPi - 0.25, 3 * kPi / 2 + 0.3, -kPi + 0.15}) {
        HostPtr<TPiece> a = MatchingCanvas::ScenePiece(200, 160, {0, 0});
        HostPtr<TPiece> b = MatchingCanvas::ScenePiece(180, 180, {0, 0});
        a->MoveTo({0, 0});
        b->MoveTo({90, 60});
        b->Rotate(rotation);
        const IntRect r = a->OverlapRect(*b);
        ASSERT_FALSE(r.IsEmpty()) << rotation;
        const IntRect inner = r.Inset(1, 1);
        for (int k = 0; k < 4; ++k) {
            const DoublePoint corner(inner.Corner(k));
            EXPECT_TRUE(b->GetCorners().Contains(corner)) << rotation << " corner " << k;
            EXPECT_TRUE(a->GetCorners().Contains(corner)) << rotation << " corner " << k;
        }
        const IntRect common = a->GetBounds().Intersect(b->GetBounds());
        EXPECT_GT(static_cast<double>(r.Width()) * r.Height(), 0.2 * common.Width() * common.Height())
            << rotation;
    }
}

}  // namespace
}  // namespace vl
