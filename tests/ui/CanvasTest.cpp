// The composition's own operations: adding, removing, finding, moving and
// scaling pieces, on a work area without a dialog.
#include <gtest/gtest.h>

#include <random>

#include "assembly/CanvasMatching.h"
#include "model/ModelFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

using test::Opaque;

// Independent noise: no two of these match each other.
HostPtr<TColorRaster> Noise(int32_t width, int32_t height, unsigned seed) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, width, height}));
    // A fixed seed gives the same pixels on every run, so a matching result can be reproduced.
    // Callers pass a different seed for each piece to keep them unlike each other.
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) raster->SetPixel(y, x, 0xFF000000u | (random() & 0xFFFFFFu));
    return raster;
}

TEST(TCanvas, PiecesWithoutAPositionCascadeAndOthersAreCentredOnIt) {
    UICanvas work(800, 600, nullptr);
    // Each piece added without a position lies (75, 50) further on than the one before. The shared
    // name "p" shows that duplicates are accepted.
    for (const IntPoint expected : {IntPoint{0, 0}, IntPoint{75, 50}, IntPoint{150, 100}})
        EXPECT_EQ(work.AddPiece(Opaque(40, 30), "p", {})->GetBounds().TopLeft(), expected);
    TPiece* centred = work.AddPiece(Opaque(40, 30), "q", {100, 100});
    // Half the size, (20, 15), is taken off the given centre: (100, 100) becomes the top left
    // corner (80, 85).
    EXPECT_EQ(centred->GetBounds(), (IntRect{80, 85, 120, 115}));
    // Three pieces have cascaded so far, so this one lies at 3 * (75, 50) = (225, 150). Counting
    // the centred piece as well would give (300, 200).
    EXPECT_EQ(work.AddPiece(Opaque(40, 30), "r", {})->GetBounds().TopLeft(), (IntPoint{225, 150}))
        << "a centred piece leaves the cascade alone";
}

TEST(TCanvas, APieceMatchingNothingGoesBesideTheRightmost) {
    UICanvas work(800, 600, nullptr);
    TPiece* first = AddPieceByMatching(work, Noise(64, 48, 1), "a", work.Matcher());
    EXPECT_EQ(first->GetBounds().TopLeft(), (IntPoint{0, 0})) << "an empty canvas takes it as added";
    // Its right edge, 200 + 64 = 264, is the furthest right. The piece c is added later but ends
    // at 164, so picking the neighbour by order of adding would fail the test.
    work.AddPiece(Noise(64, 48, 2), "b", {})->MoveTo({200, 30});
    work.AddPiece(Noise(64, 48, 3), "c", {})->MoveTo({100, 90});
    TPiece* lone = AddPieceByMatching(work, Noise(64, 48, 4), "d", work.Matcher());
    // The new piece starts 10 beyond the right edge at 264 and takes the top of that neighbour,
    // 30.
    EXPECT_EQ(lone->GetBounds().TopLeft(), (IntPoint{274, 30}));
    EXPECT_EQ(work.GetPiece(3), lone);
}

TEST(TCanvas, OnlyTheFirstPieceOfAnEmptyCanvasBecomesTheVanishingPoint) {
    UICanvas work(800, 600, nullptr);
    TPiece* first = work.AddPiece(Opaque(40, 30), "a", {});
    TPiece* second = work.AddPiece(Opaque(40, 30), "b", {});
    EXPECT_TRUE(first->IsVanishingPoint());
    // Being the vanishing point does not count as being warped, although such a piece is linked to
    // itself.
    EXPECT_FALSE(first->IsWarped());
    EXPECT_EQ(second->GetWarpTo(), nullptr);
    EXPECT_EQ(work.IndexOfVanishingPoint(), 0);
    // Linking a piece to itself is what makes it a vanishing point.
    second->SetWarpTo(second);
    EXPECT_EQ(work.IndexOfVanishingPoint(), 1) << "the last one wins";
}

TEST(TCanvas, RemovingKeepsTheSelectionOnItsPiece) {
    // The rows cover a removal below the selection, which shifts it from 2 to 1; removal of the
    // selected piece itself; a removal above it, which changes nothing; and no selection, where -1
    // must not be counted down to -2.
    static const struct {
        int32_t selected, removed, expected;
    } kCases[] = {{2, 1, 1}, {1, 1, -1}, {0, 2, 0}, {-1, 0, -1}};
    for (const auto& c : kCases) {
        UICanvas work(800, 600, nullptr);
        TPiece* pieces[3];
        // The loop variable is a reference so that the array gets filled. All three pieces share a
        // name, so the one to remove is told apart by object.
        for (TPiece*& piece : pieces) piece = work.AddPiece(Opaque(40, 30), "p", {});
        work.SetSelectedIndex(c.selected);
        // The removed piece is handed over to the caller, and this pointer keeps it alive until
        // the end of the pass.
        const HostPtr<TPiece> removed = work.RemovePiece(*pieces[c.removed]);
        EXPECT_EQ(work.GetSelectedIndex(), c.expected) << c.selected << " " << c.removed;
        EXPECT_EQ(work.CountPieces(), 2);
    }
}

TEST(TCanvas, DeleteSelectedDestroysThePieceAndClearsTheSelection) {
    UICanvas work(800, 600, nullptr);
    work.AddPiece(Opaque(40, 30), "a", {});
    work.AddPiece(Opaque(40, 30), "b", {});
    work.SetSelectedIndex(0);
    work.DeleteSelected();
    ASSERT_EQ(work.CountPieces(), 1);
    EXPECT_STREQ(work.GetPiece(0)->GetName(), "b");
    // The piece "b" has moved down to index 0, the index that was selected. Leaving the number
    // alone would silently select it.
    EXPECT_EQ(work.GetSelectedIndex(), -1);
}

TEST(TCanvas, RemovingALinkUnwarpsItsDependentsAndLeavesPerspective) {
    UICanvas work(800, 600, nullptr);
    TPiece* root = work.AddPiece(Opaque(40, 30), "root", {});
    TPiece* middle = work.AddPiece(Opaque(40, 30), "middle", {});
    TPiece* leaf = work.AddPiece(Opaque(40, 30), "leaf", {});
    TPiece* apart = work.AddPiece(Opaque(40, 30), "apart", {});
    // The leaf gets a skewed corner so that there is a warp to undo when its link goes. The chain
    // runs from leaf over middle to root.
    DoubleQuad skew = leaf->GetCorners();
    skew[1].y += 4;
    leaf->SetCorners(skew);
    middle->SetWarpTo(root);
    leaf->SetWarpTo(middle);
    work.SetMode(TCanvas::kModePerspective);

    // Holding on to the removed piece lets the test read its link further down.
    const HostPtr<TPiece> removed = work.RemovePiece(*middle);
    // The leaf is not passed on to root, the next piece in the chain; it ends up without a link.
    EXPECT_EQ(leaf->GetWarpTo(), nullptr);
    EXPECT_FALSE(leaf->IsWarped());
    EXPECT_FALSE(leaf->IsTransformed()) << "rebuilt as a clean rectangle";
    EXPECT_EQ(apart->GetWarpTo(), nullptr);
    EXPECT_EQ(middle->GetWarpTo(), nullptr);
    EXPECT_TRUE(root->IsVanishingPoint());
    EXPECT_EQ(work.GetMode(), TCanvas::kModeNormal);
}

TEST(TCanvas, FindPieceReturnsTheFirstOfEqualNames) {
    UICanvas work(800, 600, nullptr);
    TPiece* first = work.AddPiece(Opaque(40, 30), "same", {});
    work.AddPiece(Opaque(40, 30), "same", {});
    EXPECT_EQ(work.FindPiece("same"), first);
    // The piece's own name pointer works as the key too, and a null name finds nothing.
    EXPECT_EQ(work.FindPiece(first->GetName()), first);
    EXPECT_EQ(work.FindPiece("other"), nullptr);
    EXPECT_EQ(work.FindPiece(nullptr), nullptr);
}

TEST(TCanvas, BoundsMovingAndCentring) {
    UICanvas work(800, 600, nullptr);
    EXPECT_TRUE(work.GetPiecesBounds().IsEmpty());
    // With no pieces both calls must do nothing, and MovePieces reports 0.
    work.CenterPieces();
    EXPECT_EQ(work.MovePieces({5, 5}), 0);

    work.AddPiece(Opaque(40, 30), "a", {});
    work.AddPiece(Opaque(40, 30), "b", {});
    // The cascade puts the pieces at (0, 0) and (75, 50), so their union ends at 75 + 40 = 115 and
    // 50 + 30 = 80.
    EXPECT_EQ(work.GetPiecesBounds(), (IntRect{0, 0, 115, 80}));
    // The point given is the new top left corner of the union, not an offset, and it may be
    // negative.
    work.MoveAllTo({-10, 7});
    EXPECT_EQ(work.GetPiecesBounds(), (IntRect{-10, 7, 105, 87}));
    work.CenterPieces();
    // A width of 115 has no exact middle in whole pixels, so CenterPieces and Center() have to
    // agree on the rounding.
    EXPECT_EQ(work.GetPiecesBounds().Center(), (IntPoint{400, 300}));
}

TEST(TCanvas, ViewScaleScalesTheCompositionAboutItsCentre) {
    UICanvas work(800, 600, nullptr);
    work.AddPiece(Opaque(40, 30), "a", {100, 100});
    work.AddPiece(Opaque(40, 30), "b", {200, 140});
    // The pieces cover {80, 85, 120, 115} and {180, 125, 220, 155}, so the union is {80, 85, 220,
    // 155} with its centre at (150, 120).
    const IntRect before = work.GetPiecesBounds();
    work.TCanvas::SetViewScale(1.0);
    EXPECT_EQ(work.GetPiecesBounds(), before) << "the same scale changes nothing";

    work.TCanvas::SetViewScale(2.0);
    EXPECT_EQ(work.GetViewScale(), 2.0);
    const TPiece& a = *work.GetPiece(0);
    EXPECT_EQ(a.GetCorner(2) - a.GetCorner(0), (DoublePoint{80, 60}));
    EXPECT_EQ(a.GetScale(), 2.0);
    const DoublePoint centre(before.Center());
    // Worked out for the second piece: (180, 125) lies (30, 5) from the centre, doubled (60, 10),
    // so its corner ends up at (210, 130).
    EXPECT_EQ(work.GetPiece(1)->GetCorner(0) - centre, (DoublePoint{180, 125} - centre) * 2.0);
}

TEST(TCanvas, MoveSelectedMovesOnlyWithTheSelectTool) {
    UICanvas work(800, 600, nullptr);
    TPiece* piece = work.AddPiece(Opaque(40, 30), "a", {});
    work.MoveSelected({5, 5});
    EXPECT_EQ(piece->GetBounds().TopLeft(), (IntPoint{0, 0})) << "no selection";
    work.SetSelectedIndex(0);
    // The selection stays in place here, so it is the tool alone that stops the move.
    work.SetTool(UICanvas::kToolRotate);
    work.MoveSelected({5, 5});
    EXPECT_EQ(piece->GetBounds().TopLeft(), (IntPoint{0, 0}));
    work.SetTool(ToolCanvas::kToolSelect);
    work.MoveSelected({5, -3});
    EXPECT_EQ(piece->GetBounds().TopLeft(), (IntPoint{5, -3}));
}

}  // namespace
}  // namespace vl
