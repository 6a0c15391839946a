// Placing a piece by matching it against the canvas, refining one piece
// onto another, and snapping a dropped piece.
#include <gtest/gtest.h>

#include "AssemblyFixtures.h"
#include "assembly/CanvasMatching.h"
#include "assembly/CanvasSnapping.h"
#include "assembly/OffsetSearch.h"
#include "assembly/PhaseCorrelationMatcher.h"
#include "base/HostMemory.h"
#include "base/TProgressIndicator.h"
#include "model/TAdjacentList.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

using test::MatchingCanvas;
using test::TraceLines;

// A piece showing the scene from origin lies in register with the others
// when its top-left is at origin (up to a common shift of all pieces).
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

IntPoint TopLeft(const TPiece& piece) {
    return piece.GetBounds().TopLeft();
}

TEST(MatchToOthers, FindsNothingOnAnEmptyCanvas) {
    MatchingCanvas canvas;
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {0, 0});
    piece->MoveTo({33, 44});
    EXPECT_FALSE(MatchToOthers(canvas, *piece, canvas.matcher));
    EXPECT_EQ(TopLeft(*piece), (IntPoint{33, 44}));
}

TEST(MatchToOthers, PlacesThePieceWhereItsContentContinuesAndLinksIt) {
    MatchingCanvas canvas;
    TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {50, 60});
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {100, 30});
    TProgressIndicator progress(nullptr, 1);
    ASSERT_TRUE(MatchToOthers(canvas, *piece, canvas.matcher, &progress));
    EXPECT_EQ(TopLeft(*piece), (IntPoint{150, 90}));
    EXPECT_EQ(TopLeft(*a), (IntPoint{50, 60}));
    EXPECT_EQ(canvas.redraws, 0);

    ASSERT_EQ(a->Neighbours().Count(), 1);
    ASSERT_EQ(piece->Neighbours().Count(), 1);
    const TAdjacentEntry& link = a->Neighbours().At(0);
    EXPECT_EQ(link.piece, piece.get());
    EXPECT_EQ(link.offset, (IntPoint{100, 30}));
    EXPECT_GT(link.confidence, 20.0);
    EXPECT_EQ(piece->Neighbours().At(0).offset, (IntPoint{-100, -30}));
    EXPECT_EQ(piece->Neighbours().At(0).confidence, link.confidence);
}

TEST(MatchToOthers, AnExactCopyIsTheStrongestMatchAndLandsOnItsOriginal) {
    MatchingCanvas canvas;
    TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {50, 60});
    HostPtr<TPiece> copy = MatchingCanvas::ScenePiece(kWidth, kHeight, {0, 0});
    ASSERT_TRUE(MatchToOthers(canvas, *copy, canvas.matcher));
    EXPECT_EQ(TopLeft(*copy), TopLeft(*a));
    ASSERT_EQ(a->Neighbours().Count(), 1);
    EXPECT_NEAR(a->Neighbours().At(0).confidence, 100.0, 1e-3) << "a single clean peak";
}

TEST(MatchToOthers, AConfidenceAtTheThresholdDoesNotCount) {
    MatchingCanvas canvas;
    TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {40, -20});
    piece->MoveTo({500, 400});
    const double confidence = canvas.matcher.Propose(*a, *piece->WorkingRaster()).confidence;
    EXPECT_FALSE(MatchToOthers(canvas, *piece, PhaseCorrelationMatcher(confidence)));
    EXPECT_EQ(TopLeft(*piece), (IntPoint{500, 400}));
    EXPECT_EQ(a->Neighbours().Count(), 0);
    EXPECT_TRUE(MatchToOthers(canvas, *piece, PhaseCorrelationMatcher(std::nextafter(confidence, 0.0))));
    EXPECT_EQ(TopLeft(*piece), (IntPoint{40, -20}));
}

// A and B both overlap the new piece but disagree about its place: B and C
// (linked to B) lie (60, 40) away from register.
struct DisagreeingClumps {
    DisagreeingClumps() {
        a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
        b = canvas.Place(kWidth, kHeight, {200, 0}, {260, 40});
        c = canvas.Place(kWidth, kHeight, {200, 150}, {260, 190});
        b->AddEdge(*c, {0, 150}, 50.0);
    }
    MatchingCanvas canvas;
    TPiece* a;
    TPiece* b;
    TPiece* c;
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {100, 20});
};

TEST(MatchToOthers, ReconcilesTheClumpsOfTheMatchedPieces) {
    // The earlier match, A, wins: B's clump moves into register and both
    // link to the piece.
    DisagreeingClumps scene;
    auto& [canvas, a, b, c, piece] = scene;
    TraceLines trace;
    ASSERT_TRUE(MatchToOthers(canvas, *piece, canvas.matcher));
    EXPECT_EQ(trace.lines.size(), 3u);

    // The composition was centred and redrawn; its parts keep their places
    // relative to each other.
    EXPECT_EQ(canvas.redraws, 1);
    const IntPoint origin = TopLeft(*a);
    EXPECT_EQ(canvas.GetPiecesBounds().Center(), canvas.GetViewRect().Center());
    EXPECT_EQ(TopLeft(*b) - origin, (IntPoint{200, 0}));
    EXPECT_EQ(TopLeft(*c) - origin, (IntPoint{200, 150}));
    EXPECT_EQ(TopLeft(*piece) - origin, (IntPoint{100, 20}));

    ASSERT_EQ(piece->Neighbours().Count(), 2);
    EXPECT_EQ(piece->Neighbours().At(0).piece, b);
    EXPECT_EQ(piece->Neighbours().At(1).piece, a);
    EXPECT_EQ(c->Neighbours().Count(), 1);
    EXPECT_TRUE(a->IsConnectedTo(*c, 0));
}

TEST(MatchToOthers, AFailedAllocationLeavesTheCompositionAsItWas) {
    // The reconciling case, with every allocation in turn failing.
    for (std::uint64_t nth = 1;; ++nth) {
        DisagreeingClumps scene;
        auto& [canvas, a, b, c, piece] = scene;
        piece->MoveTo({7, 8});
        bool placed = false;
        const long error = test::CodeWithRefusal(
            nth, [&] { placed = MatchToOthers(scene.canvas, *scene.piece, scene.canvas.matcher); });
        if (error != 0) {
            EXPECT_EQ(error, kOutOfMemory);
        }
        if (placed) break;
        EXPECT_EQ(TopLeft(*a), (IntPoint{0, 0})) << "failing request " << nth;
        EXPECT_EQ(TopLeft(*b), (IntPoint{260, 40})) << "failing request " << nth;
        EXPECT_EQ(TopLeft(*c), (IntPoint{260, 190})) << "failing request " << nth;
        EXPECT_EQ(TopLeft(*piece), (IntPoint{7, 8})) << "failing request " << nth;
        EXPECT_EQ(piece->Neighbours().Count(), 0) << "failing request " << nth;
        EXPECT_EQ(a->Neighbours().Count(), 0) << "failing request " << nth;
        EXPECT_EQ(b->Neighbours().Count(), 1) << "failing request " << nth;
        EXPECT_EQ(c->Neighbours().Count(), 1) << "failing request " << nth;
        ASSERT_LT(nth, 10000u);
    }
}

// Two pieces in register but for B, which lies displaced by error.
struct OverlappingPair {
    explicit OverlappingPair(IntPoint error) {
        a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
        b = canvas.Place(kWidth, kHeight, {90, 50}, IntPoint{90, 50} + error);
    }
    MatchingCanvas canvas;
    TPiece* a;
    TPiece* b;
};

TEST(MatchPair, MovesTheSecondPieceOntoTheFirst) {
    OverlappingPair pair({4, -3});
    TraceLines trace;
    EXPECT_TRUE(MatchPair(*pair.a, *pair.b, pair.canvas.matcher));
    EXPECT_EQ(TopLeft(*pair.b), (IntPoint{90, 50}));
    EXPECT_EQ(TopLeft(*pair.a), (IntPoint{0, 0}));
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0].rfind("Offset: -4 3, conf: ", 0), 0u) << trace.lines[0];
}

TEST(MatchPair, AConfidenceAtTheThresholdMovesNothing) {
    OverlappingPair pair({4, -3});
    const IntRect window = FftFriendlyRect(pair.a->OverlapRect(*pair.b));
    double confidence = 0;
    FindOffset(TMonoRaster(*pair.a->WorkingRaster(), window), TMonoRaster(*pair.b->WorkingRaster(), window),
               confidence);
    const PhaseCorrelationMatcher atThreshold(PhaseCorrelationMatcher::kNeighbourConfidenceMin, confidence);
    EXPECT_FALSE(MatchPair(*pair.a, *pair.b, atThreshold));
    EXPECT_EQ(TopLeft(*pair.b), (IntPoint{94, 47}));
}

TEST(MatchPair, AWindowWithLittleContentMovesNothing) {
    // Under a tenth of B's window holds anything but black.
    OverlappingPair pair({4, -3});
    TColorRaster& raster = *pair.b->WorkingRaster();
    for (int32_t y = 0; y < raster.Height(); ++y)
        for (int32_t x = 0; x < raster.Width(); ++x)
            if (x % 4 != 0 || y % 4 != 0) raster.SetPixel(y, x, kOpaqueBlack);
    EXPECT_FALSE(MatchPair(*pair.a, *pair.b, pair.canvas.matcher));
    EXPECT_EQ(TopLeft(*pair.b), (IntPoint{94, 47}));

    // Pieces that do not overlap have no window at all.
    pair.b->MoveTo({400, 0});
    EXPECT_FALSE(MatchPair(*pair.a, *pair.b, pair.canvas.matcher));
}

TEST(BestNeighbour, TheLargestOverlapOfAtLeastSixPixelsEachWayWins) {
    MatchingCanvas canvas;
    canvas.Place(100, 100, {0, 0}, {240, 240});  // 60 x 60 over the selected piece
    canvas.Place(80, 100, {0, 0}, {60, 100});    // 40 x 100
    canvas.Place(100, 100, {0, 0}, {295, 100});  // 5 wide: too narrow
    canvas.Place(200, 200, {0, 0}, {100, 100});
    canvas.SetSelectedIndex(3);
    IntRect overlap;
    EXPECT_EQ(BestNeighbourIndex(canvas, overlap, 3), 1);
    EXPECT_EQ(overlap, (IntRect{100, 100, 140, 200}));
    EXPECT_EQ(BestNeighbour(canvas, overlap), canvas.GetPiece(1));

    // Equal overlaps: the earlier piece.
    MatchingCanvas tie;
    tie.Place(50, 50, {0, 0}, {0, 0});
    tie.Place(50, 50, {0, 0}, {80, 0});
    tie.Place(50, 50, {0, 0}, {40, 0});
    EXPECT_EQ(BestNeighbourIndex(tie, overlap, 2), 0);
}

TEST(Snap, MovesOnlyTheDroppedPieceIntoRegister) {
    OverlappingPair pair({-3, 2});
    TPiece* linked = pair.canvas.Place(kWidth, kHeight, {400, 400}, {600, 500});
    pair.b->AddEdge(*linked, {}, 30.0);
    pair.canvas.SetSelectedIndex(1);
    TraceLines trace;
    EXPECT_TRUE(Snap(pair.canvas, pair.canvas.matcher));
    ASSERT_EQ(trace.lines.size(), 2u);
    EXPECT_EQ(trace.lines[0], "Snap Piece 0, 1\n");
    EXPECT_EQ(TopLeft(*pair.b), (IntPoint{90, 50}));
    EXPECT_EQ(TopLeft(*pair.a), (IntPoint{0, 0}));
    EXPECT_EQ(TopLeft(*linked), (IntPoint{600, 500}));
}

TEST(Snap, NeedsANeighbourOverlappedWideEnough) {
    MatchingCanvas canvas;
    canvas.Place(100, 100, {0, 0}, {0, 0});
    canvas.SetSelectedIndex(0);
    EXPECT_FALSE(Snap(canvas, canvas.matcher));
    // A strip of 5 pixels, with the content in register but for 2 pixels.
    canvas.Place(100, 100, {95, 0}, {95, 2});
    canvas.SetSelectedIndex(1);
    EXPECT_FALSE(Snap(canvas, canvas.matcher));
    EXPECT_EQ(TopLeft(*canvas.GetPiece(1)), (IntPoint{95, 2}));
    canvas.SetSelectedIndex(-1);
    EXPECT_FALSE(Snap(canvas, canvas.matcher));
}

}  // namespace
}  // namespace vl
