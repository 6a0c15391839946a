// Placing a piece by matching it against the canvas, refining one piece
// onto another, and snapping a dropped piece.
#include <gtest/gtest.h>

#include <cmath>

#include "AssemblyFixtures.h"
#include "PlacementFixtures.h"
#include "assembly/CanvasMatching.h"
#include "assembly/CanvasSnapping.h"
#include "assembly/PieceMaps.h"
#include "assembly/PlacementMatcher.h"
#include "base/HostMemory.h"
#include "base/TException.h"
#include "base/TProgressIndicator.h"
#include "model/TAdjacentList.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

using test::MatchingCanvas;
using test::TraceLines;

// A piece showing the scene from origin lies in register with the others
// when its top-left corner is at origin (up to a common shift of all
// pieces): to a fraction of a pixel, which the views' interpolation limits.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr double kSubPixel = 0.1;

IntPoint TopLeft(const TPiece& piece) {
    return piece.GetBounds().TopLeft();
}

// The piece's place: its top-left corner.
DoublePoint Corner(const TPiece& piece) {
    return piece.GetCorner(0);
}

// Whether the piece's corners are the unturned, unscaled source rectangle
// at top-left, to a fraction of a pixel.
::testing::AssertionResult InRegisterAt(const TPiece& piece, DoublePoint topLeft) {
    const DoubleQuad expected = DoubleQuad::FromRect(piece.GetSourceRect()).Offset(topLeft);
    for (int k = 0; k < 4; ++k)
        if ((piece.GetCorner(k) - expected[k]).Length() > kSubPixel)
            return ::testing::AssertionFailure()
                   << "corner " << k << " at " << piece.GetCorner(k).x << "," << piece.GetCorner(k).y
                   << ", expected " << expected[k].x << "," << expected[k].y;
    return ::testing::AssertionSuccess();
}

TEST(MatchToOthers, FindsNothingOnAnEmptyCanvas) {
    MatchingCanvas canvas;
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {0, 0});
    piece->MoveTo({33, 44});
    EXPECT_FALSE(MatchToOthers(canvas, *piece, canvas.matcher));
    EXPECT_EQ(TopLeft(*piece), (IntPoint{33, 44}));
}

TEST(MatchToOthers, PlacesThePieceWhereItsContentContinuesToAFractionOfAPixelAndLinksIt) {
    MatchingCanvas canvas;
    TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {50, 60});
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {100.3, 29.6});
    TProgressIndicator progress(nullptr, 1);
    const MatchOutcome outcome = MatchToOthers(canvas, *piece, canvas.matcher, &progress);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.neighbour, a);
    EXPECT_EQ(outcome.links, 1);
    EXPECT_TRUE(InRegisterAt(*piece, {150.3, 89.6}));
    EXPECT_NEAR(piece->GetRotation(), 0.0, 1e-3);
    EXPECT_NEAR(piece->GetScale(), 1.0, 1e-3);
    EXPECT_EQ(TopLeft(*a), (IntPoint{50, 60}));
    EXPECT_EQ(canvas.redraws, 0);

    ASSERT_EQ(a->Neighbours().Count(), 1);
    ASSERT_EQ(piece->Neighbours().Count(), 1);
    const TAdjacentEntry& link = a->Neighbours().At(0);
    EXPECT_EQ(link.piece, piece.get());
    EXPECT_EQ(link.offset, (IntPoint{100, 30}));
    EXPECT_EQ(link.confidence, outcome.confidence);
    EXPECT_GT(link.confidence, 20.0);
    EXPECT_EQ(piece->Neighbours().At(0).offset, (IntPoint{-100, -30}));
    EXPECT_EQ(piece->Neighbours().At(0).confidence, link.confidence);
}

TEST(MatchToOthers, AnExactCopyIsTheStrongestMatchAndLandsOnItsOriginal) {
    MatchingCanvas canvas;
    TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {50, 60});
    HostPtr<TPiece> copy = MatchingCanvas::ScenePiece(kWidth, kHeight, {0, 0});
    ASSERT_TRUE(MatchToOthers(canvas, *copy, canvas.matcher));
    EXPECT_TRUE(InRegisterAt(*copy, Corner(*a))) << Corner(*copy).x << "," << Corner(*copy).y;
    ASSERT_EQ(a->Neighbours().Count(), 1);
    EXPECT_NEAR(a->Neighbours().At(0).confidence, 100.0, 1e-3) << "a single clean peak";
}

TEST(MatchToOthers, ThePlaceDoesNotDependOnTheZoom) {
    // At every zoom the piece lands where the zoom puts its full-size place.
    for (const double zoom : {1.0, 0.875, 0.5, 0.375, 0.125 * 3}) {
        MatchingCanvas canvas;
        TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
        HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {-91.7, 40.2});
        a->Scale(zoom, true);
        piece->Scale(zoom, true);
        ASSERT_TRUE(MatchToOthers(canvas, *piece, canvas.matcher)) << zoom;
        const DoublePoint place = (Corner(*piece) - Corner(*a)) / zoom;
        EXPECT_LT((place - DoublePoint{-91.7, 40.2}).Length(), kSubPixel)
            << zoom << ": " << place.x << "," << place.y;
        EXPECT_NEAR(piece->GetScale(), zoom, 1e-3) << zoom;
    }
}

TEST(MatchToOthers, TakesTheTurnAndScaleOfItsMatch) {
    // A turned and zoomed view next to a piece turned on the canvas: the
    // piece continues the reference's content, its rotation and scale
    // fields those of its corners.
    test::GroundTruthPair pair = test::ScenePair({-20, 0.8, 0.4, 200});
    const Homography truth = pair.truth;
    MatchingCanvas canvas;
    TPiece* reference = canvas.Adopt(HostPtr<TPiece>(new TPiece(std::move(pair.first), "a")));
    reference->Rotate(0.3);
    HostPtr<TPiece> piece(new TPiece(std::move(pair.second), "b"));
    const MatchOutcome outcome = MatchToOthers(canvas, *piece, canvas.matcher);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.stage, PlacementStage::kFeatures);
    const DoubleQuad expected = CornersThrough(*reference, *piece, truth);
    for (int k = 0; k < 4; ++k) EXPECT_LT((piece->GetCorner(k) - expected[k]).Length(), 0.5) << k;
    // A piece's rotation turns the other way from a similarity's angle.
    const DoubleQuad source = DoubleQuad::FromRect(piece->GetSourceRect());
    const DoubleQuad mapped = truth.Map(source);
    const Similarity turn = FitSimilarity(source.p.data(), mapped.p.data(), 4);
    EXPECT_NEAR(piece->GetRotation(), 0.3 - turn.Angle(), 1e-3);
    EXPECT_NEAR(piece->GetScale(), turn.Scale(), 1e-3);
    EXPECT_FALSE(piece->IsWarped());
}

TEST(MatchToOthers, AConfidenceAtTheThresholdDoesNotCount) {
    MatchingCanvas canvas;
    TPiece* a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {40, -20});
    piece->MoveTo({500, 400});
    const double confidence = canvas.matcher.Propose(*a, *piece, PlaneModel::kSimilarity).confidence;
    const MatchOutcome refused = MatchToOthers(canvas, *piece, PlacementMatcher(confidence));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.failure, PlacementFailure::kNoProposal);
    EXPECT_EQ(TopLeft(*piece), (IntPoint{500, 400}));
    EXPECT_EQ(a->Neighbours().Count(), 0);
    EXPECT_TRUE(MatchToOthers(canvas, *piece, PlacementMatcher(std::nextafter(confidence, 0.0))));
    EXPECT_TRUE(InRegisterAt(*piece, {40, -20}));
}

TEST(MatchToOthers, SaysWhyNothingWasPlaced) {
    MatchingCanvas canvas;
    canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
    static const struct {
        HostPtr<TColorRaster> (*picture)();
        PlacementFailure failure;
    } kCases[] = {
        {[] { return test::FlatPicture(kWidth, kHeight, 0xFF808080u); }, PlacementFailure::kNoProposal},
        {[] {
             return test::ColorView({0, 0, 80, 60}, {10, 10});
         },
         PlacementFailure::kTooSmall},
    };
    for (const auto& c : kCases) {
        TPiece piece(c.picture(), "piece");
        EXPECT_EQ(MatchToOthers(canvas, piece, canvas.matcher).failure, c.failure) << int(c.failure);
    }
}

TEST(MatchToOthers, PassesOverLinkedPiecesThatCannotMeetThePiece) {
    // A row of three linked pieces; the new one continues the last, meets
    // the middle one a little and lies apart from the first, which is
    // matched no more.
    MatchingCanvas canvas;
    TPiece* first = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
    TPiece* middle = canvas.Place(kWidth, kHeight, {100, 0}, {100, 0});
    TPiece* last = canvas.Place(kWidth, kHeight, {200, 0}, {200, 0});
    first->AddEdge(*middle, {100, 0}, 50);
    middle->AddEdge(*last, {100, 0}, 50);
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(kWidth, kHeight, {230, 5});
    TraceLines trace;
    const MatchOutcome outcome = MatchToOthers(canvas, *piece, canvas.matcher);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.neighbour, last);
    EXPECT_EQ(trace.lines.size(), 2u) << "the last and the middle piece, not the first";
    EXPECT_TRUE(InRegisterAt(*piece, {230, 5}));
}

// A and B both overlap the new piece but disagree about its place: B and C
// (linked to B) lie (60.5, 40.25) away from register.
struct DisagreeingClumps {
    DisagreeingClumps() {
        a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
        b = canvas.Place(kWidth, kHeight, {200, 0}, {260, 40});
        c = canvas.Place(kWidth, kHeight, {200, 150}, {260, 190});
        b->MoveExactly({0.5, 0.25});
        c->MoveExactly({0.5, 0.25});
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
    const MatchOutcome outcome = MatchToOthers(canvas, *piece, canvas.matcher);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.links, 2);
    EXPECT_EQ(trace.lines.size(), 3u);

    // The composition was centred and redrawn; its parts keep their places
    // relative to each other, to a fraction of a pixel.
    EXPECT_EQ(canvas.redraws, 1);
    const DoublePoint origin = Corner(*a);
    const IntPoint offCentre = canvas.GetPiecesBounds().Center() - canvas.GetViewRect().Center();
    EXPECT_LE(std::max(std::abs(offCentre.x), std::abs(offCentre.y)), 1);
    EXPECT_TRUE(InRegisterAt(*b, origin + DoublePoint{200, 0}));
    EXPECT_TRUE(InRegisterAt(*c, origin + DoublePoint{200, 150}));
    EXPECT_TRUE(InRegisterAt(*piece, origin + DoublePoint{100, 20}));
    // Shown where they lie: the working rasters were rebuilt at the corners.
    EXPECT_TRUE(b->IsTransformed());

    ASSERT_EQ(piece->Neighbours().Count(), 2);
    EXPECT_EQ(piece->Neighbours().At(0).piece, b);
    EXPECT_EQ(piece->Neighbours().At(1).piece, a);
    EXPECT_EQ(c->Neighbours().Count(), 1);
    EXPECT_TRUE(a->IsConnectedTo(*c, 0));
}

TEST(MatchToOthers, AFailedAllocationLeavesTheCompositionAsItWas) {
    // The reconciling case, with allocations failing in turn (every third:
    // each run matches three pieces in full).
    constexpr std::uint64_t kStride = 3;
    int64_t refusals = 0;
    for (std::uint64_t nth = 1;; nth += kStride) {
        DisagreeingClumps scene;
        auto& [canvas, a, b, c, piece] = scene;
        piece->MoveTo({7, 8});
        const DoublePoint bBefore = Corner(*b);
        const IntPoint bTopLeft = TopLeft(*b), cTopLeft = TopLeft(*c);
        bool placed = false;
        const long error = test::CodeWithRefusal(
            nth, [&] { placed = bool(MatchToOthers(scene.canvas, *scene.piece, scene.canvas.matcher)); });
        if (placed) break;
        ASSERT_EQ(error, kOutOfMemory) << "failing request " << nth;
        ++refusals;
        EXPECT_EQ(TopLeft(*a), (IntPoint{0, 0})) << "failing request " << nth;
        EXPECT_EQ(TopLeft(*b), bTopLeft) << "failing request " << nth;
        EXPECT_EQ(TopLeft(*c), cTopLeft) << "failing request " << nth;
        EXPECT_LT((Corner(*b) - bBefore).Length(), 1e-9) << "failing request " << nth;
        EXPECT_EQ(TopLeft(*piece), (IntPoint{7, 8})) << "failing request " << nth;
        EXPECT_EQ(piece->Neighbours().Count(), 0) << "failing request " << nth;
        EXPECT_EQ(a->Neighbours().Count(), 0) << "failing request " << nth;
        EXPECT_EQ(b->Neighbours().Count(), 1) << "failing request " << nth;
        EXPECT_EQ(c->Neighbours().Count(), 1) << "failing request " << nth;
        ASSERT_LT(nth, 100000u);
    }
    EXPECT_GT(refusals, 20);
}

TEST(MatchToOthers, ACancelAtEachStepLeavesTheCompositionAsItWas) {
    // A turned pair goes through every step; the cancel comes at each in
    // turn.
    struct CancelAt {
        PlacementStep step;
        bool reached = false;
        static void Observe(void* context, PlacementStep step) {
            auto& self = *static_cast<CancelAt*>(context);
            if (step != self.step) return;
            self.reached = true;
            throw TCancelException();
        }
    };
    for (const PlacementStep step :
         {PlacementStep::kShiftMatch, PlacementStep::kFeatureDetection, PlacementStep::kFeatureMatching,
          PlacementStep::kAlignment, PlacementStep::kCheck}) {
        test::GroundTruthPair pair = test::ScenePair({25, 1.2, 0.5, 30});
        MatchingCanvas canvas;
        TPiece* reference = canvas.Adopt(HostPtr<TPiece>(new TPiece(std::move(pair.first), "a")));
        HostPtr<TPiece> piece(new TPiece(std::move(pair.second), "b"));
        piece->MoveTo({500, 300});
        CancelAt cancel{step};
        const PlacementMatcher matcher(PlacementMatcher::kNeighbourConfidenceMin,
                                       PlacementMatcher::kShiftConfidenceMin, &CancelAt::Observe, &cancel);
        EXPECT_THROW(MatchToOthers(canvas, *piece, matcher), TCancelException) << int(step);
        EXPECT_TRUE(cancel.reached) << int(step);
        EXPECT_EQ(TopLeft(*piece), (IntPoint{500, 300})) << int(step);
        EXPECT_FALSE(piece->IsTransformed()) << int(step);
        EXPECT_EQ(reference->Neighbours().Count(), 0) << int(step);
        EXPECT_EQ(piece->Neighbours().Count(), 0) << int(step);
    }
}

// Two pieces in register but for B, which lies displaced by error.
struct OverlappingPair {
    explicit OverlappingPair(DoublePoint error) {
        a = canvas.Place(kWidth, kHeight, {0, 0}, {0, 0});
        b = canvas.Place(kWidth, kHeight, {90, 50}, {90, 50});
        b->MoveExactly(error);
    }
    MatchingCanvas canvas;
    TPiece* a;
    TPiece* b;
};

TEST(MatchPair, MovesTheSecondPieceOntoTheFirst) {
    OverlappingPair pair({4.3, -2.6});
    TraceLines trace;
    EXPECT_TRUE(MatchPair(*pair.a, *pair.b, pair.canvas.matcher));
    EXPECT_TRUE(InRegisterAt(*pair.b, {90, 50}));
    EXPECT_EQ(TopLeft(*pair.a), (IntPoint{0, 0}));
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0].rfind("Offset: 90 50, conf: ", 0), 0u) << trace.lines[0];
}

TEST(MatchPair, AConfidenceAtTheThresholdMovesNothing) {
    OverlappingPair pair({4, -3});
    const double confidence = pair.canvas.matcher.ProposeShift(*pair.a, *pair.b)->confidence;
    const PlacementMatcher atThreshold(PlacementMatcher::kNeighbourConfidenceMin, confidence);
    EXPECT_FALSE(MatchPair(*pair.a, *pair.b, atThreshold));
    EXPECT_TRUE(InRegisterAt(*pair.b, {94, 47}));
}

TEST(MatchPair, AWindowWithLittleContentMovesNothing) {
    // Under a tenth of B's source holds anything but black.
    OverlappingPair pair({4, -3});
    TColorRaster& raster = *pair.b->SourceRaster();
    for (int32_t y = 0; y < raster.Height(); ++y)
        for (int32_t x = 0; x < raster.Width(); ++x)
            if (x % 4 != 0 || y % 4 != 0) raster.SetPixel(y, x, kOpaqueBlack);
    EXPECT_FALSE(MatchPair(*pair.a, *pair.b, pair.canvas.matcher));
    EXPECT_TRUE(InRegisterAt(*pair.b, {94, 47}));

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
    EXPECT_TRUE(InRegisterAt(*pair.b, {90, 50}));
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
