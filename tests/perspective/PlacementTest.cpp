#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "assembly/CanvasMatching.h"
#include "assembly/CanvasSnapping.h"
#include "assembly/Pictures.h"
#include "assembly/PieceMaps.h"
#include "assembly/PlacementFixtures.h"
#include "geometry/TFullQuadMap.h"
#include "perspective/CanvasPerspective.h"
#include "perspective/PerspectiveCanvas.h"
#include "perspective/PiecePerspective.h"
#include "perspective/SmoothTexture.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

using test::CornerError;
using test::ExpectConsistentTree;
using test::PerspectiveCanvas;

// Three pieces cut from one scene and laid where their contents meet: the
// flow has nothing to correct.
struct Row {
    PerspectiveCanvas canvas;
    TPiece* left = canvas.Place(160, 120, {0, 0}, {100, 200}, "left");
    TPiece* middle = canvas.Place(160, 120, {110, 5}, {210, 205}, "middle");
    TPiece* right = canvas.Place(160, 120, {220, 0}, {320, 200}, "right");
};

TEST(PerspectivePlacement, DefaultVanishingPointIsThePieceNearestTheCentre) {
    Row row;
    EXPECT_EQ(DefaultVanishingPoint(row.canvas), 1);
    PerspectiveCanvas single;
    single.Place(50, 50, {0, 0}, {10, 10}, "only");
    EXPECT_EQ(DefaultVanishingPoint(single), 0);
}

TEST(PerspectivePlacement, OnePieceStaysAsItIs) {
    PerspectiveCanvas canvas;
    TPiece* only = canvas.Place(80, 60, {0, 0}, {10, 10}, "only");
    const PieceState before = only->GetState();
    PerspectiveCorrectAll(canvas, -1);
    EXPECT_EQ(only->GetState().corners, before.corners);
    EXPECT_EQ(only->GetState().warpToName, before.warpToName);
    EXPECT_FALSE(only->IsWarped());
}

TEST(PerspectivePlacement, ARowAroundItsMiddleLinksBothEndsAndLeavesAStrangerFlat) {
    Row row;
    TPiece* stranger = row.canvas.Place(60, 60, {500, 500}, {700, 20}, "stranger");
    const DoubleQuad leftBefore = row.left->GetCorners();
    const DoublePoint middleBefore = row.middle->GetCorners()[0];
    PerspectiveCorrectAll(row.canvas, 1);

    EXPECT_TRUE(row.middle->IsVanishingPoint());
    EXPECT_EQ(row.left->GetWarpTo(), row.middle);
    EXPECT_EQ(row.right->GetWarpTo(), row.middle);
    EXPECT_EQ(stranger->GetWarpTo(), nullptr);
    EXPECT_FALSE(stranger->IsWarped());
    ExpectConsistentTree(row.canvas);
    // The composition was centred afterwards; relative to the middle piece
    // the well-placed left piece did not move.
    const DoublePoint shift = row.middle->GetCorners()[0] - middleBefore;
    EXPECT_LT(CornerError(row.left->GetCorners(), leftBefore.Offset(shift)), 0.5);

    LeavePerspective(row.canvas);
    for (const TPiece* piece : {row.left, row.middle, row.right, stranger}) {
        EXPECT_FALSE(piece->IsWarped()) << piece->GetName();
        EXPECT_EQ(piece->GetWarpTo(), piece == row.middle ? piece : nullptr) << piece->GetName();
    }
    // Leaving makes the overlap centres meet: the flat row is what it was.
    const IntPoint offset = row.left->GetBounds().TopLeft() - row.middle->GetBounds().TopLeft();
    EXPECT_NEAR(offset.x, -110, 1);
    EXPECT_NEAR(offset.y, -5, 1);
}

// The mode switch on a pair: the neighbour is the vanishing point, the
// piece lies flat where its contents roughly meet, but its pixels show the
// scene through a small homography g. Corrected, its corners are g's.
TEST(PerspectivePlacement, CorrectionRecoversAKnownHomography) {
    static const struct {
        const char* what;
        DoublePoint shift[4];
    } kCases[] = {
        {"mild", {{1, -1}, {2, 0.5}, {1.5, 1}, {0.5, -0.5}}},
        {"moderate", {{-3, 2}, {2, -2}, {3, 3}, {-2, -1}}},
    };
    for (const auto& c : kCases) {
        PerspectiveCanvas canvas;
        TPiece* neighbour = canvas.Place(240, 180, {0, 0}, {100, 100}, "neighbour");
        const IntRect flat{250, 120, 490, 300};
        DoubleQuad target = DoubleQuad::FromRect(flat);
        for (int k = 0; k < 4; ++k) target[k] += c.shift[k];
        TFullQuadMap g(flat, target);
        HostPtr<TColorRaster> pixels(new TColorRaster({0, 0, flat.Width(), flat.Height()}));
        for (int32_t y = 0; y < flat.Height(); ++y)
            for (int32_t x = 0; x < flat.Width(); ++x)
                pixels->SetGrey(y, x,
                                static_cast<uint8_t>(test::SmoothTexture(
                                    g.MapPointFromSource(DoublePoint(flat.left + x, flat.top + y)) -
                                    DoublePoint(100, 100))));
        pixels->FillAlpha(255);
        TPiece* piece = canvas.AddPiece(std::move(pixels), "piece", {});
        piece->MoveTo(flat.TopLeft());
        const DoublePoint neighbourBefore = neighbour->GetCorners()[0];

        PerspectiveCorrectAll(canvas, 0);
        ASSERT_EQ(piece->GetWarpTo(), neighbour) << c.what;
        const DoublePoint shift = neighbour->GetCorners()[0] - neighbourBefore;
        EXPECT_LT(CornerError(piece->GetCorners(), target.Offset(shift)), 1.0) << c.what;
        ExpectConsistentTree(canvas);
    }
}

// The middle piece is flat grey: no placement aligns it with the left one
// it overlaps most, so its refinement cannot help. It keeps its first
// placement bit for bit (beside the flat vanishing point: where it lay, up
// to the rounding of the map that extends the neighbour's) and stays in the
// tree. The correction goes on: the right piece, which meets
// the left one alone and lies where its content belongs, is confirmed
// there. The canvas's note names the middle piece. Correcting all and
// choosing the vanishing point in perspective mode behave alike.
TEST(PerspectivePlacement, APieceTheFlowCannotHelpKeepsItsStartAndTheOthersGoOn) {
    static const struct {
        const char* operation;
        // The outcome, where the operation reports one.
        std::optional<CorrectionOutcome> (*run)(PerspectiveCanvas& canvas);
    } kCases[] = {
        {"correct all",
         [](PerspectiveCanvas& canvas) { return std::optional(PerspectiveCorrectAll(canvas, 0)); }},
        {"vanishing point",
         [](PerspectiveCanvas& canvas) {
             canvas.SetMode(TCanvas::kModePerspective);
             canvas.SetSelectedIndex(0);
             ChangeVanishingPoint(canvas);
             return std::optional<CorrectionOutcome>();
         }},
    };
    for (const auto& c : kCases) {
        PerspectiveCanvas canvas;
        TPiece* left = canvas.Place(160, 120, {0, 0}, {100, 200}, "left");
        HostPtr<TColorRaster> grey(new TColorRaster({0, 0, 160, 120}));
        grey->FillRect(0xFF808080u, kAllRect);
        TPiece* middle = canvas.AddPiece(std::move(grey), "middle", {});
        middle->MoveTo({180, 160});
        TPiece* right = canvas.Place(160, 120, {60, 70}, {160, 270}, "right");
        for (TPiece* piece : {left, middle, right}) piece->CaptureFlatRect();
        const DoubleQuad middleStart = FirstPlacement(*middle, *left),
                         rightStart = FirstPlacement(*right, *left);
        const DoublePoint leftBefore = left->GetCorners()[0];

        const std::optional<CorrectionOutcome> outcome = c.run(canvas);
        if (outcome) {
            EXPECT_EQ(outcome->corrected, 1) << c.operation;
            EXPECT_EQ(outcome->notCorrected, 1) << c.operation;
        }
        EXPECT_TRUE(left->IsVanishingPoint()) << c.operation;
        EXPECT_EQ(middle->GetWarpTo(), left) << c.operation;
        EXPECT_EQ(right->GetWarpTo(), left) << c.operation;
        ExpectConsistentTree(canvas);
        const DoublePoint moved = left->GetCorners()[0] - leftBefore;
        EXPECT_EQ(middle->GetCorners(), middleStart.Offset(moved)) << c.operation << ": the start, exactly";
        EXPECT_EQ(right->GetCorners(), rightStart.Offset(moved)) << c.operation;
        EXPECT_EQ(canvas.TakeStatusNote(), "Perspective not corrected: middle") << c.operation;
        EXPECT_EQ(canvas.TakeStatusNote(), "") << c.operation << ": the note is shown once";
    }
}

// The upper piece, the vanishing point, is flat grey along its foot, where
// the lower piece overlaps it most, so no placement aligns the two there.
// The right piece, in the tree first, shows what the lower one shows where
// they meet, and the matcher accepted the lower piece against it: the
// correction refines it against the right piece instead, and nothing is
// reported.
TEST(PerspectivePlacement, APieceTheFlowCannotAlignWithItsLargestOverlapIsAlignedWithAMatchedNeighbour) {
    PerspectiveCanvas canvas;
    const IntPoint sceneAt{50, 50};
    // Views of a scene that does not repeat, each laid where it shows it.
    const auto view = [&](int32_t width, int32_t height, IntPoint origin, const char* name) {
        HostPtr<TColorRaster> pixels = test::ColorView({0, 0, width, height}, origin);
        if (origin == IntPoint{0, 0}) pixels->FillRect(0xFF808080u, {0, 120, width, height});
        TPiece* piece = canvas.AddPiece(std::move(pixels), name, {});
        piece->MoveTo(sceneAt + origin);
        return piece;
    };
    TPiece* upper = view(400, 200, {0, 0}, "upper");
    TPiece* right = view(240, 400, {240, 0}, "right");
    TPiece* lower = view(360, 160, {0, 120}, "lower");
    ASSERT_TRUE(
        canvas.matcher.AcceptsNeighbour(canvas.matcher.Propose(*right, *lower, PlaneModel::kSimilarity)));
    const DoublePoint upperBefore = upper->GetCorners()[0];
    const DoubleQuad lowerBefore = lower->GetCorners();

    const CorrectionOutcome outcome = PerspectiveCorrectAll(canvas, 0, &canvas.matcher);
    EXPECT_EQ(outcome.corrected, 2);
    EXPECT_EQ(outcome.notCorrected, 0);
    EXPECT_EQ(right->GetWarpTo(), upper);
    EXPECT_EQ(lower->GetWarpTo(), right);
    EXPECT_EQ(canvas.TakeStatusNote(), "");
    ExpectConsistentTree(canvas);
    const DoublePoint moved = upper->GetCorners()[0] - upperBefore;
    // Where it shows its content, as nearly as the right piece it follows
    // (its flow over noise and grey leaves about a pixel at a far corner).
    EXPECT_LT(CornerError(lower->GetCorners(), lowerBefore.Offset(moved)), 2.0);
}

TEST(PerspectivePlacement, AFailedCorrectionPutsEveryPieceBack) {
    // About a dozen failure points spread over the whole operation; those
    // inside the flow only make it fail to converge.
    EXPECT_GT(test::RefusalsThatPutEveryPieceBack<Row>(1), 0);
}

TEST(PerspectivePlacement, VanishingPointToolReRootsTheTree) {
    Row row;
    PerspectiveCorrectAll(row.canvas, 1);
    row.canvas.SetMode(TCanvas::kModePerspective);
    const DoubleQuad middleCorners = row.middle->GetCorners();

    row.canvas.SetSelectedIndex(1);  // already the vanishing point: nothing
    ChangeVanishingPoint(row.canvas);
    EXPECT_TRUE(row.middle->IsVanishingPoint());
    EXPECT_EQ(row.middle->GetCorners(), middleCorners);

    row.canvas.SetSelectedIndex(0);
    ChangeVanishingPoint(row.canvas);
    EXPECT_TRUE(row.left->IsVanishingPoint());
    EXPECT_EQ(row.middle->GetWarpTo(), row.left);
    EXPECT_EQ(row.right->GetWarpTo(), row.middle);
    EXPECT_FALSE(row.left->IsWarped());
    ExpectConsistentTree(row.canvas);
}

TEST(PerspectivePlacement, DroppingAPieceOntoItsDescendantDoesNothing) {
    // left <- middle <- right, with the middle piece lying over the right
    // one more than over the left one.
    PerspectiveCanvas canvas;
    TPiece* left = canvas.Place(160, 120, {0, 0}, {100, 200}, "left");
    TPiece* middle = canvas.Place(160, 120, {130, 0}, {230, 200}, "middle");
    TPiece* right = canvas.Place(160, 120, {200, 0}, {300, 200}, "right");
    PerspectiveCorrectAll(canvas, 0);
    ASSERT_EQ(middle->GetWarpTo(), left);
    ASSERT_EQ(right->GetWarpTo(), middle);

    canvas.SetSelectedIndex(1);
    IntRect overlap;
    ASSERT_EQ(BestNeighbour(canvas, overlap), right);
    const PieceState before = middle->GetState();
    AttachSelectedInPerspective(canvas, canvas.matcher, true, true, canvas.ControlDown());
    EXPECT_EQ(middle->GetState().corners, before.corners);
    EXPECT_EQ(middle->GetWarpTo(), left);
    ExpectConsistentTree(canvas);
}

// A flat grey piece dropped onto the end of the row: the flow cannot refine
// it. Without Ctrl it goes back to flat and unlinked where it was dropped;
// with Ctrl it keeps the first placement exactly, linked to its neighbour.
// Either way the status note names it.
TEST(PerspectivePlacement, ADropTheFlowCannotRefineKeepsTheTreeWhole) {
    for (const bool control : {false, true}) {
        Row row;
        PerspectiveCorrectAll(row.canvas, 0);
        row.canvas.SetMode(TCanvas::kModePerspective);
        ASSERT_TRUE(row.right->IsWarped());
        HostPtr<TColorRaster> grey(new TColorRaster({0, 0, 120, 100}));
        grey->FillRect(0xFF808080u, kAllRect);
        TPiece* dropped = row.canvas.AddPiece(std::move(grey), "grey", {});
        const IntPoint dropAt = row.right->GetBounds().TopLeft() + IntPoint{60, 10};
        dropped->MoveTo(dropAt);
        row.canvas.SetSelectedIndex(row.canvas.CountPieces() - 1);
        row.canvas.controlDown = control;

        const PieceState asDropped = dropped->GetState();
        PlaceInPerspective(*row.right, *dropped, &row.canvas.matcher);
        const DoubleQuad firstPlacement = dropped->GetCorners();
        dropped->SetState(asDropped, nullptr);

        AttachSelectedInPerspective(row.canvas, row.canvas.matcher, true, true, row.canvas.ControlDown());
        EXPECT_EQ(row.canvas.TakeStatusNote(), "Perspective not corrected: grey") << "Ctrl " << control;
        if (control) {
            EXPECT_EQ(dropped->GetWarpTo(), row.right);
            EXPECT_TRUE(dropped->IsWarped());
            EXPECT_EQ(dropped->GetCorners(), firstPlacement) << "the first placement, exactly";
        } else {
            EXPECT_EQ(dropped->GetWarpTo(), nullptr);
            EXPECT_FALSE(dropped->IsWarped());
            EXPECT_EQ(dropped->GetBounds().TopLeft(), dropAt);
        }
        ExpectConsistentTree(row.canvas);
    }
}

// Dragging in perspective: over a distorted neighbour the piece follows the
// pointer in the neighbour's plane (its anchor stays under the pointer);
// away from every piece it becomes flat again.
TEST(PerspectivePlacement, DraggingFollowsTheNeighboursPlaneOrFlattens) {
    Row row;
    PerspectiveCorrectAll(row.canvas, 0);
    row.canvas.SetMode(TCanvas::kModePerspective);
    ASSERT_TRUE(row.middle->IsWarped());
    row.canvas.SetSelectedIndex(2);
    const IntPoint grip = row.right->GetBounds().TopLeft() + IntPoint{40, 30};
    row.right->SetAnchor(grip);
    const IntPoint pointer = grip + IntPoint{-12, 7};
    MoveSelectedInPerspective(row.canvas, pointer);
    EXPECT_TRUE(row.right->IsWarped());
    const DoublePoint anchor = row.right->GetAnchor();
    const IntRect source = row.right->GetSourceRect();
    const DoublePoint held =
        row.right->MapFromSource({source.Width() * anchor.x, source.Height() * anchor.y});
    EXPECT_LT((held - DoublePoint(pointer)).Length(), 1.0);

    row.right->MoveBy({400, 250});  // over nothing
    MoveSelectedInPerspective(row.canvas, row.right->GetBounds().Center());
    EXPECT_FALSE(row.right->IsWarped());
}

// The row turned as a whole: every piece rotated by the same angle and its
// centre turned about the middle one. The first placements extend the
// rotated neighbour's map and the flow has little to correct: every piece
// ends linked, within half a pixel of where the turn put it.
TEST(PerspectivePlacement, ARotatedRowStaysWhereItWas) {
    Row row;
    constexpr double kAngle = 0.05;
    const DoublePoint pivot = row.middle->GetCenter();
    // Pieces move by whole pixels (their pictures with them); where the
    // turn puts them exactly is what the flow must find.
    std::vector<DoubleQuad> turned;
    for (TPiece* piece : {row.left, row.middle, row.right}) {
        const DoublePoint centre = piece->GetCenter();
        piece->Rotate(kAngle);
        const DoublePoint move = pivot + (centre - pivot).Rotated(kAngle) - piece->GetCenter();
        turned.push_back(piece->GetCorners().Offset(move));
        piece->MoveBy(move.Rounded());
    }
    const DoublePoint middleBefore = row.middle->GetCorners()[0];

    PerspectiveCorrectAll(row.canvas, 1);
    EXPECT_EQ(row.left->GetWarpTo(), row.middle);
    EXPECT_EQ(row.right->GetWarpTo(), row.middle);
    ExpectConsistentTree(row.canvas);
    const DoublePoint shift = row.middle->GetCorners()[0] - middleBefore;
    EXPECT_LT(CornerError(row.left->GetCorners(), turned[0].Offset(shift)), 0.5);
    EXPECT_LT(CornerError(row.right->GetCorners(), turned[2].Offset(shift)), 0.5);
}

TEST(PerspectivePlacement, LeavingWithoutAVanishingPointFlattensEverything) {
    Row row;
    PerspectiveCorrectAll(row.canvas, 1);
    row.middle->SetWarpTo(nullptr);  // a composition that lost its root
    row.left->ApplyCorrection(row.left->GetCorners().Offset({0.5, 0.25}));
    LeavePerspective(row.canvas);
    for (const TPiece* piece : {row.left, row.middle, row.right}) {
        EXPECT_FALSE(piece->IsWarped()) << piece->GetName();
        EXPECT_EQ(piece->GetWarpTo(), nullptr) << piece->GetName();
    }
}

TEST(PerspectiveCorrectAll, StartsFromTheMatchersHomographyWhereItAcceptsOne) {
    // As wide as the pairs of known mapping the matcher is held to half a
    // pixel on.
    constexpr int32_t kAsidePairWidth = 640;
    // Views from aside dropped flat some 70 pixels from where they belong,
    // too far for the flow alone: from the matcher's homography the flow
    // ends at the true place, within half a pixel at the corners. A picture
    // with nothing to match starts where it lies, as without a matcher.
    static const struct {
        const char* name;
        test::PairCut cut;
        bool flat;
    } kCases[] = {
        {"view from aside", {0, 1, 0.5, 0, 8, 0}, false},
        {"view from aside and above", {3, 1, 0.5, 180, -10, 3}, false},
        {"view from aside, turned", {-8, 0.9, 0.4, 60, 5, -6}, false},
        {"flat picture", {0, 1, 0.5, 0, 8, 0}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::GroundTruthPair pair = test::ScenePair(c.cut, kAsidePairWidth);
        const Homography truth = pair.truth;
        PerspectiveCanvas canvas;
        TPiece* reference = canvas.AddPiece(std::move(pair.first), "reference", {});
        TPiece* piece = canvas.AddPiece(
            c.flat ? test::FlatPicture(pair.second->Width(), pair.second->Height(), 0xFF808080u)
                   : std::move(pair.second),
            "piece", {});
        piece->MoveTo((CornersThrough(*reference, *piece, truth)[0] + DoublePoint{-60, 40}).Rounded());
        // Relative to the reference: the composition is centred at the end.
        const DoubleQuad dropped = piece->GetCorners().Offset(-reference->GetCorner(0));
        PerspectiveCorrectAll(canvas, 0, &canvas.matcher);
        ExpectConsistentTree(canvas);
        if (c.flat) {
            EXPECT_LT(CornerError(piece->GetCorners().Offset(-reference->GetCorner(0)), dropped), 1e-3);
        } else {
            EXPECT_LE(CornerError(piece->GetCorners(), CornersThrough(*reference, *piece, truth)), 0.5);
        }
    }
}

}  // namespace
}  // namespace vl
