// Where another picture lies relative to a piece by content, and the
// rectangle two pieces share.
#include <gtest/gtest.h>

#include <numbers>

#include "AssemblyFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

using test::ColorView;
using test::MatchingCanvas;
using test::TraceLines;

constexpr double kPi = std::numbers::pi;

TEST(MatchAgainst, GivesWhereTheOtherPictureLiesRelativeToThePiece) {
    // The other picture shows the scene from origin: its top-left belongs at
    // origin relative to the piece, wherever either lies on the canvas.
    // Offsets beyond half the common window depend on the cyclic reading.
    static const struct {
        int32_t width, height;
        IntPoint origin;
    } kCases[] = {
        {120, 90, {37, -12}},  {120, 90, {-70, 20}}, {100, 100, {0, 64}},
        {90, 120, {-15, -66}}, {160, 70, {5, 3}},
    };
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(120, 90, {0, 0});
    piece->MoveTo({300, 200});
    for (const auto& c : kCases) {
        const HostPtr<TColorRaster> other = ColorView({-40, 500, -40 + c.width, 500 + c.height}, c.origin);
        IntPoint offset;
        const double confidence = piece->MatchAgainst(*other, offset);
        EXPECT_EQ(offset, c.origin) << c.origin.x << "," << c.origin.y;
        EXPECT_GT(confidence, 20.0) << c.origin.x << "," << c.origin.y;
    }
}

TEST(MatchAgainst, TracesTheOffsetAndConfidence) {
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(64, 64, {0, 0});
    const HostPtr<TColorRaster> other = ColorView({0, 0, 64, 64}, {0, 0});
    TraceLines trace;
    IntPoint offset{1, 1};
    const double confidence = piece->MatchAgainst(*other, offset);
    EXPECT_EQ(offset, (IntPoint{0, 0}));
    ASSERT_EQ(trace.lines.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Offset: 0 0, conf: %4.3f%%\n", confidence);
    EXPECT_EQ(trace.lines[0], expected);
}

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
