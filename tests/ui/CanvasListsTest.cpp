// The work area's two piece lists, its history and its zoom, without a
// dialog.
#include <gtest/gtest.h>

#include "UIFixtures.h"
#include "model/CanvasState.h"
#include "model/TPiece.h"
#include "perspective/SmoothTexture.h"
#include "support/TestMemory.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

using test::AddAt;

// Pieces are found by name but the selection is an index, so it has to be renumbered when a piece
// below it leaves. Moves are checked from both lists, then ReturnAll empties the work area in one
// go.
TEST(UICanvasLists, ReturnAndTakeMovePiecesBetweenTheListsByName) {
    UICanvas work(400, 300, nullptr);
    AddAt(work, "a", 40, 30, {10, 10});
    TPiece* b = AddAt(work, "b", 40, 30, {100, 10});
    AddAt(work, "c", 40, 30, {200, 10});
    // Selects c; once b leaves from below it, c sits at index 1.
    work.SetSelectedIndex(2);

    work.ReturnToLightbox("b");
    ASSERT_EQ(work.CountPieces(), 2);
    ASSERT_EQ(work.CountLightbox(), 1);
    EXPECT_EQ(work.LightboxPiece(0), b);
    EXPECT_EQ(work.FindInStrip("b"), b);
    EXPECT_EQ(work.FindPiece("b"), nullptr);
    EXPECT_EQ(work.GetSelectedIndex(), 1) << "the selection follows its piece";

    work.TakeFromLightbox("b");
    EXPECT_EQ(work.CountLightbox(), 0);
    ASSERT_EQ(work.CountPieces(), 3);
    EXPECT_EQ(work.GetPiece(2), b) << "a taken piece lies on top";

    // A name in neither list is ignored in both directions, with no throw and no change in the
    // count.
    work.ReturnToLightbox("nobody");
    work.TakeFromLightbox("nobody");
    EXPECT_EQ(work.CountPieces(), 3);

    work.ReturnAll();
    EXPECT_EQ(work.CountPieces(), 0);
    ASSERT_EQ(work.CountLightbox(), 3);
    // b was taken last, so the work area held a, c, b, and ReturnAll hands them to the strip in
    // that order.
    EXPECT_STREQ(work.LightboxPiece(0)->GetName(), "a");
    EXPECT_STREQ(work.LightboxPiece(2)->GetName(), "b");
    EXPECT_EQ(work.GetSelectedIndex(), -1);
}

// Here the selected piece itself leaves. Index 1 would point past the one piece left, so it has to
// become -1.
TEST(UICanvasLists, ReturningTheSelectedPieceClearsTheSelection) {
    UICanvas work(400, 300, nullptr);
    AddAt(work, "a", 40, 30, {10, 10});
    AddAt(work, "b", 40, 30, {100, 10});
    work.SetSelectedIndex(1);
    work.ReturnToLightbox("b");
    EXPECT_EQ(work.GetSelectedIndex(), -1);
}

TEST(UICanvasLists, SyncWithMirrorsTheOtherCanvasPlacement) {
    UICanvas work(400, 300, nullptr);
    UICanvas mirror(400, 300, nullptr);
    for (const char* name : {"a", "b", "c"}) {
        AddAt(work, name, 40, 30, {10, 10});
        // The mirror's pieces are half the size, so the names are what pairs them with those of
        // work.
        AddAt(mirror, name, 20, 15, {0, 0});
    }
    work.ReturnToLightbox("b");
    // The canvases now disagree on b and c: work holds a and c, mirror holds a and b. SyncWith has
    // to move a piece each way, c onto the mirror's work area and b into its strip.
    mirror.ReturnToLightbox("c");

    mirror.SyncWith(work);
    ASSERT_EQ(mirror.CountPieces(), 2);
    EXPECT_STREQ(mirror.GetPiece(0)->GetName(), "a");
    EXPECT_STREQ(mirror.GetPiece(1)->GetName(), "c");
    ASSERT_EQ(mirror.CountLightbox(), 1);
    EXPECT_STREQ(mirror.LightboxPiece(0)->GetName(), "b");
}

// With the nth allocation failing (in the redraw that follows a move between
// the lists), every piece is still in exactly one of the two lists.
TEST(UICanvasLists, AFailedRedrawLeavesEveryPieceInExactlyOneList) {
    test::TestMemory& memory = test::TestMemory::Instance();
    UICanvas work(400, 300, nullptr);
    AddAt(work, "a", 40, 30, {10, 10});
    AddAt(work, "b", 40, 30, {100, 10});
    // One undisturbed round trip counts the requests it makes, which sets how many failure points
    // the loop goes through.
    const uint64_t before = memory.Requests();
    work.ReturnToLightbox("a");
    work.TakeFromLightbox("a");
    const uint64_t requests = memory.Requests() - before;
    for (uint64_t n = 1; n <= requests; ++n) {
        // A refusal that throws out of the return skips the take, so a may end in either list. The
        // returned code is ignored because only the whereabouts of a matter here.
        test::CodeWithRefusal(n, [&] {
            work.ReturnToLightbox("a");
            work.TakeFromLightbox("a");
        });
        // Two unequal booleans mean that exactly one list holds a; the total of 2 then rules out a
        // lost or doubled entry.
        EXPECT_NE(work.FindPiece("a") != nullptr, work.FindInStrip("a") != nullptr) << "allocation " << n;
        EXPECT_EQ(work.CountPieces() + work.CountLightbox(), 2) << "allocation " << n;
        // Refusals are off again, so this brings a back for the next n if it was left in the
        // strip. If it is already on the work area, the name is not found in the strip and nothing
        // happens.
        work.TakeFromLightbox("a");
    }
}

// RecordHistory stores the starting state and each PiecesChanged adds the state after a move,
// giving entries at 10, 10, then 50, 60, then 90, 20. Undo and Redo walk along these three and
// return false at either end.
TEST(UICanvasHistory, UndoAndRedoStepOverTwoRecordedChanges) {
    UICanvas work(400, 300, nullptr);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    work.SetHistoryEnabled(true);
    work.RecordHistory();
    EXPECT_FALSE(work.CanUndo()) << "a single entry cannot be undone";
    EXPECT_FALSE(work.Undo());

    a->MoveTo({50, 60});
    work.PiecesChanged();
    a->MoveTo({90, 20});
    work.PiecesChanged();
    EXPECT_TRUE(work.CanUndo());
    EXPECT_FALSE(work.CanRedo());

    ASSERT_TRUE(work.Undo());
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{50, 60}));
    ASSERT_TRUE(work.Undo());
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{10, 10}));
    EXPECT_FALSE(work.CanUndo());
    ASSERT_TRUE(work.Redo());
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{50, 60}));
    ASSERT_TRUE(work.Redo());
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{90, 20}));
    EXPECT_FALSE(work.Redo());
}

// The return records its own history step: no PiecesChanged follows it, yet one undo puts a back
// on the work area and empties the strip.
TEST(UICanvasHistory, UndoBringsBackAPieceReturnedToTheLightbox) {
    UICanvas work(400, 300, nullptr);
    AddAt(work, "a", 40, 30, {10, 10});
    AddAt(work, "b", 40, 30, {100, 10});
    work.SetHistoryEnabled(true);
    work.RecordHistory();
    work.ReturnToLightbox("a");
    ASSERT_EQ(work.CountPieces(), 1);
    ASSERT_TRUE(work.Undo());
    EXPECT_EQ(work.CountPieces(), 2);
    EXPECT_EQ(work.CountLightbox(), 0);
    EXPECT_NE(work.FindPiece("a"), nullptr);
}

TEST(UICanvasHistory, NothingIsRecordedWhileDisabled) {
    UICanvas work(400, 300, nullptr);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    a->MoveTo({50, 50});
    work.PiecesChanged();
    // The second call matters: a single recorded entry would leave CanUndo false anyway and prove
    // nothing.
    work.PiecesChanged();
    EXPECT_FALSE(work.CanUndo());
    EXPECT_FALSE(work.CanRedo());
}

TEST(UICanvasZoom, FitZoomRoundsUpToAnEighthAndNeverZoomsIn) {
    // The expected zoom is a third of the view over the piece size, rounded up to an eighth and
    // capped at 1. For 1200, 100 / 1200 is about 0.67 eighths, so 1/8; for 50, 100 / 50 is 2, so
    // 1.
    static const struct {
        int32_t pieceSize;
        double zoom;
    } kCases[] = {
        {200, 0.5},     // twice a third of the 300-pixel view
        {100, 1.0},     // exactly a third
        {50, 1.0},      // smaller: left alone
        {290, 0.375},   // r = 0.345 rounds up to 3/8
        {1200, 0.125},  // the smallest zoom
    };
    for (const auto& c : kCases) {
        UICanvas work(300, 300, nullptr);
        AddAt(work, "a", c.pieceSize, c.pieceSize, {0, 0});
        AddAt(work, "b", c.pieceSize, c.pieceSize, {10, 10});
        // Leaves one piece in each list, both the same size, so the expected zoom holds whichever
        // list is measured.
        work.ReturnToLightbox("b");
        work.FitZoom();
        EXPECT_DOUBLE_EQ(work.GetViewScale(), c.zoom) << "pieces of " << c.pieceSize;
    }
}

TEST(UICanvasZoom, ZoomScalesTheLightboxPiecesToo) {
    UICanvas work(400, 300, nullptr);
    AddAt(work, "a", 80, 60, {100, 100});
    TPiece* b = AddAt(work, "b", 80, 60, {0, 0});
    work.ReturnToLightbox("b");
    work.SetViewScale(0.5);
    // The corners scale exactly; the bounds are those of the warped raster.
    EXPECT_DOUBLE_EQ(work.GetPiece(0)->GetCorner(1).x - work.GetPiece(0)->GetCorner(0).x, 40.0);
    // The distance between the two top corners is the width, so 80 at zoom 0.5 gives 40 in the
    // strip as well.
    EXPECT_DOUBLE_EQ(b->GetCorner(1).x - b->GetCorner(0).x, 40.0);
    EXPECT_DOUBLE_EQ(b->GetScale(), 0.5);
}

TEST(UICanvasZoom, ResetPiecesReturnsEverythingAtZoomOne) {
    UICanvas work(400, 300, nullptr);
    AddAt(work, "a", 80, 60, {100, 100});
    AddAt(work, "b", 80, 60, {0, 0});
    work.ReturnToLightbox("b");
    // Shrinks the pieces first, so that the width of 80 at the end shows they were scaled back and
    // not just that the zoom value was reset.
    work.SetViewScale(0.5);
    work.ResetPieces();
    EXPECT_EQ(work.CountPieces(), 0);
    ASSERT_EQ(work.CountLightbox(), 2);
    EXPECT_DOUBLE_EQ(work.GetViewScale(), 1.0);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(work.LightboxPiece(i)->GetBounds().Width(), 80) << "piece " << i << " back at full size";
}

TEST(UICanvasMode, PerspectiveOfTheStartIsKeptAndComesBackWhileNothingMoved) {
    static const struct {
        const char* name;
        bool vanishingPoint;  // a is its own warp-to piece
        int32_t opensIn;
    } kCases[] = {
        {"a tree from a vanishing point: opens as given", true, TCanvas::kModePerspective},
        {"no vanishing point: opens flattened", false, TCanvas::kModeNormal},
    };
    for (const auto& c : kCases) {
        UICanvas work(800, 600, nullptr);
        TPiece* a = AddAt(work, "a", 200, 150, {100, 100});
        TPiece* b = AddAt(work, "b", 200, 150, {250, 110});
        // b continues a's plane: warped towards it, in perspective mode.
        a->SetWarpTo(c.vanishingPoint ? a : nullptr);
        b->SetWarpTo(a);
        // Corners run clockwise from the top left. The left edge is 170 high and the right edge
        // 190, so b is no rectangle and flattening it must change its corners.
        DoubleQuad skewed;
        skewed[0] = {250, 100};
        skewed[1] = {460, 90};
        skewed[2] = {460, 280};
        skewed[3] = {250, 270};
        b->SetCorners(skewed);
        work.SetMode(TCanvas::kModePerspective);
        // Taken before KeepStartArrangement can flatten anything, this snapshot is what the later
        // states are compared with.
        const CanvasState perspective(work);

        work.KeepStartArrangement();
        EXPECT_EQ(work.GetMode(), c.opensIn) << c.name;
        // One comparison serves both cases: the placement must be unchanged when the mode stays
        // perspective, and must differ when the canvas opens flattened.
        EXPECT_EQ(CanvasState(work).NearlyEqual(perspective, 0.001), c.opensIn == TCanvas::kModePerspective)
            << c.name;

        work.ChangeMode(TCanvas::kModeNormal);
        EXPECT_FALSE(CanvasState(work).NearlyEqual(perspective, 0.5)) << c.name << ": leaving flattens b";
        // No piece was moved since the start was kept, so entering perspective must bring back the
        // skewed corners, even in the case that opened flattened.
        work.ChangeMode(TCanvas::kModePerspective);
        EXPECT_EQ(work.GetMode(), TCanvas::kModePerspective) << c.name;
        EXPECT_TRUE(CanvasState(work).NearlyEqual(perspective, 0.001))
            << c.name << ": the kept arrangement, not a new one";
    }
}

// b shows the scene turned a little about its centre against a: entering
// perspective corrects it there, so that leaving by meeting the overlaps'
// centres would not put it back where it was.
struct TurnedPair {
    // Members are initialised in the order they are declared, so work has to come before a and b,
    // whose initialisers add pieces to it.
    UICanvas work{800, 600, nullptr};
    TPiece* a = work.AddPiece(test::TexturedColor({0, 0, 200, 150}, {0, 0}), "a", {});
    TPiece* b = work.AddPiece(test::TexturedColor({0, 0, 200, 150}, {120, 10},
                                                  [](DoublePoint p) {
                                                      // The middle of b in the scene: its origin 120, 10
                                                      // plus half its size, 100 and 75. The turn leaves
                                                      // this point where it is.
                                                      const DoublePoint centre(220, 85);
                                                      return centre + (p - centre).Rotated(0.02);
                                                  }),
                              "b", {});
    TurnedPair() {
        a->MoveTo({100, 100});
        // The offset from a, 120 and 10, equals that between the two texture origins, so the
        // pictures agree except for the turn.
        b->MoveTo({220, 110});
    }
};

TEST(UICanvasMode, PerspectiveAndBackWithNothingChangedGiveBackTheSamePlacement) {
    TurnedPair pair;
    const CanvasState before(pair.work);
    const DoubleQuad bBefore = pair.b->GetCorners();
    pair.work.ChangeMode(TCanvas::kModePerspective);
    ASSERT_EQ(pair.work.GetMode(), TCanvas::kModePerspective);
    // Without a real correction here, the round trip below would pass without testing anything.
    ASSERT_TRUE(pair.b->IsWarped()) << "corrected";

    pair.work.ChangeMode(TCanvas::kModeNormal);
    EXPECT_EQ(pair.work.GetMode(), TCanvas::kModeNormal);
    // The tolerance is zero because the old placement must come back exactly, not be worked out
    // again from the overlap.
    EXPECT_TRUE(CanvasState(pair.work).NearlyEqual(before, 0.0));
    EXPECT_EQ(pair.b->GetCorners(), bBefore);

    // A piece moved in perspective is flattened where it meets its link.
    pair.work.ChangeMode(TCanvas::kModePerspective);
    // The shift makes the placement kept from before out of date, so leaving perspective has to
    // flatten b afresh, and the result must differ from the old state by more than 1.
    pair.b->MoveBy({3, 0});
    pair.work.ChangeMode(TCanvas::kModeNormal);
    EXPECT_FALSE(pair.b->IsWarped());
    EXPECT_FALSE(CanvasState(pair.work).NearlyEqual(before, 1.0));
}

// A lone piece has no neighbour to be corrected against, so the mode switches while the placement
// stays exactly equal.
TEST(UICanvasMode, BelowTwoPiecesOnlyTheModeChanges) {
    UICanvas work(800, 600, nullptr);
    AddAt(work, "a", 200, 150, {100, 100});
    const CanvasState before(work);
    work.ChangeMode(TCanvas::kModePerspective);
    EXPECT_EQ(work.GetMode(), TCanvas::kModePerspective);
    EXPECT_TRUE(CanvasState(work).NearlyEqual(before, 0.0));
}

}  // namespace
}  // namespace vl
