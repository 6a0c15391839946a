// Snapshots of a work area: capture, comparison and restore.
#include <gtest/gtest.h>

#include "model/CanvasState.h"
#include "model/ModelFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

using test::Opaque;

// Three placed pieces, one rotated, one warped onto the first; one piece in
// the lightbox.
class CanvasStateTest : public testing::Test {
protected:
    void SetUp() override {
        a_ = work_.AddPiece(Opaque(40, 30), "a", {100, 100});
        b_ = work_.AddPiece(Opaque(40, 30), "b", {160, 100});
        c_ = work_.AddPiece(Opaque(40, 30), "c", {130, 150});
        work_.AddPiece(Opaque(40, 30), "d", {});
        // "d" is placed first and then returned, which leaves a, b and c at indices 0 to 2 and "d"
        // alone in the lightbox.
        work_.ReturnToLightbox("d");
        b_->Rotate(0.2);
        DoubleQuad skew = c_->GetCorners();
        // Pulling one corner 6 to the right leaves a quad that is no longer a rectangle, so the
        // capture test can expect this piece to be recorded as warped.
        skew[2].x += 6;
        c_->SetCorners(skew);
        c_->SetWarpTo(a_);
        work_.SetMode(TCanvas::kModePerspective);
        // Index 1 is b. It differs from both 0 and -1, so a selection that was lost or reset would
        // show.
        work_.SetSelectedIndex(1);
    }

    UICanvas work_{800, 600, nullptr};
    // Borrowed pointers to pieces held by work_. They stay usable while a piece moves between the
    // canvas and the lightbox, so the tests compare them to tell a kept piece from a new one of
    // the same name.
    TPiece* a_ = nullptr;
    TPiece* b_ = nullptr;
    TPiece* c_ = nullptr;
};

TEST_F(CanvasStateTest, CaptureHoldsBothListsAndTheSettings) {
    const CanvasState state(work_);
    ASSERT_EQ(state.PlacedCount(), 3);
    ASSERT_EQ(state.LightboxCount(), 1);
    // EXPECT_EQ on C strings compares addresses, not characters, so this holds only if the
    // snapshot points at the piece's own name.
    EXPECT_EQ(state.Entry(0).name, a_->GetName()) << "the piece's own text";
    // Entries are numbered through both lists, placed pieces first: 0 to 2 are a, b and c, and 3
    // is the first lightbox piece.
    EXPECT_STREQ(state.Entry(3).name, "d");
    EXPECT_STREQ(state.Entry(2).warpToName, "a");
    EXPECT_EQ(state.Entry(0).warpToName, a_->GetName()) << "the first piece is its own vanishing point";
    EXPECT_EQ(state.Entry(1).warpToName, nullptr);
    EXPECT_TRUE(state.Entry(2).warped);
    EXPECT_EQ(state.Entry(1).rotation, b_->GetRotation());
    EXPECT_EQ(state.Entry(1).corners, b_->GetCorners());
    EXPECT_EQ(state.SelectedIndex(), 1);
    EXPECT_EQ(state.Mode(), TCanvas::kModePerspective);
    EXPECT_EQ(state.ViewScale(), 1.0);
}

TEST_F(CanvasStateTest, ApplyingAnUnchangedSnapshotTouchesNoPiece) {
    // The raster addresses serve as witnesses: a piece that was rebuilt with a new working raster
    // would show a different pointer afterwards.
    const TColorRaster* rasters[] = {a_->WorkingRaster(), b_->WorkingRaster(), c_->WorkingRaster()};
    work_.ApplyState(CanvasState(work_));
    ASSERT_EQ(work_.CountPieces(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(work_.GetPiece(i)->WorkingRaster(), rasters[i]) << i;
    EXPECT_EQ(work_.CountLightbox(), 1);
}

TEST_F(CanvasStateTest, ComparisonIgnoresZoomAndPosition) {
    const CanvasState flat(work_);
    // The qualified call runs the base class version directly and bypasses any override in
    // UICanvas. Going to 0.5 and back to 1.0 may leave rounding in the corners, which the
    // tolerance of 0.001 has to absorb.
    work_.TCanvas::SetViewScale(0.5);
    work_.TCanvas::SetViewScale(1.0);
    const CanvasState zoomedBack(work_);
    work_.TCanvas::SetViewScale(2.0);
    const CanvasState zoomed(work_);
    EXPECT_TRUE(flat.NearlyEqual(zoomed, 0.001));
    EXPECT_TRUE(zoomed.NearlyEqual(flat, 0.001));
    EXPECT_TRUE(flat.NearlyEqual(zoomedBack, 0.001));

    // Shifting the whole composition keeps the pieces' places relative to each other, so the
    // snapshots still count as equal.
    work_.MovePieces({37, -11});
    EXPECT_TRUE(zoomed.NearlyEqual(CanvasState(work_), 0.001));

    // Only a moves here, by one canvas pixel. At zoom 2 that is 0.5 in source pixels: above the
    // tolerance of 0.001, below that of 2.5.
    a_->MoveBy({0, 1});
    EXPECT_FALSE(zoomed.NearlyEqual(CanvasState(work_), 0.001)) << "one piece moved against the others";
    EXPECT_TRUE(zoomed.NearlyEqual(CanvasState(work_), 2.5)) << "half a source pixel at zoom 2 is within 2.5";
}

TEST_F(CanvasStateTest, ADifferentOrderOrCountIsNotNearlyEqual) {
    const CanvasState before(work_);
    work_.ReturnToLightbox("a");
    const CanvasState fewer(work_);
    // The huge tolerance rules out distance as the reason: three placed pieces against two must
    // fail on the count alone.
    EXPECT_FALSE(before.NearlyEqual(fewer, 1e9));
    // Taking a piece from the lightbox appends it, so the order becomes b, c, a. The counts match
    // the first snapshot again, yet the lists do not.
    work_.TakeFromLightbox("a");
    EXPECT_FALSE(before.NearlyEqual(CanvasState(work_), 1e9)) << "a now lies on top";
}

TEST_F(CanvasStateTest, ApplyingMovesPiecesBetweenTheListsAndRestoresTheirPlacement) {
    work_.ReturnToLightbox("b");
    // With b returned, the entries are a and c as placed pieces, then "d" and b in the lightbox.
    // Entry(1) therefore means c in the checks below.
    const CanvasState bInLightbox(work_);
    // From here on the canvas is changed in every respect checked below: both lists, a's position,
    // c's warp and the mode.
    work_.TakeFromLightbox("b");
    work_.TakeFromLightbox("d");
    a_->MoveBy({30, 30});
    c_->RebuildCorners();
    work_.SetMode(TCanvas::kModeNormal);
    work_.SetSelectedIndex(-1);

    work_.ApplyState(bInLightbox);
    ASSERT_EQ(work_.CountPieces(), 2);
    // Pointer equality shows that the existing pieces were moved between the lists and not created
    // anew.
    EXPECT_EQ(work_.GetPiece(0), a_);
    EXPECT_EQ(work_.GetPiece(1), c_);
    ASSERT_EQ(work_.CountLightbox(), 2);
    EXPECT_STREQ(work_.LightboxPiece(0)->GetName(), "d");
    EXPECT_EQ(work_.LightboxPiece(1), b_);
    EXPECT_EQ(c_->GetWarpTo(), a_);
    EXPECT_TRUE(c_->IsWarped());
    EXPECT_EQ(c_->GetCorners(), bInLightbox.Entry(1).corners);
    EXPECT_EQ(a_->GetCorners(), bInLightbox.Entry(0).corners);
    EXPECT_EQ(work_.GetMode(), TCanvas::kModePerspective);
}

TEST_F(CanvasStateTest, AnUntransformedPieceIsRestoredAtItsFirstCorner) {
    CanvasState state(work_);
    // Emptying the canvas first makes ApplyState fetch the piece from the lightbox.
    work_.ReturnAll();
    // The snapshot of a lone piece a at (300, 200), taken from a canvas
    // where it lay there.
    UICanvas other(800, 600, nullptr);
    other.AddPiece(Opaque(40, 30), "a", {})->MoveTo({300, 200});
    const CanvasState lone(other);
    work_.ApplyState(lone);
    ASSERT_EQ(work_.CountPieces(), 1);
    // The snapshot names a piece of another canvas, yet work_'s own a_ comes back, so the match
    // goes by the text of the name and not by the object.
    EXPECT_EQ(work_.GetPiece(0), a_);
    EXPECT_EQ(a_->GetBounds(), (IntRect{300, 200, 340, 230}));
    EXPECT_FALSE(a_->IsTransformed());
    EXPECT_EQ(work_.CountLightbox(), 3) << "pieces the snapshot does not name wait in the lightbox";
    EXPECT_EQ(work_.GetSelectedIndex(), -1) << "a selection beyond the restored list is dropped";
}

TEST_F(CanvasStateTest, ApplyKeepsTheZoomInEffect) {
    const CanvasState atOne(work_);
    work_.SetViewScale(0.5);
    // At zoom 0.5 the 40 x 30 piece spans 20 x 15. The snapshot was taken at zoom 1, so applying
    // its corners unconverted would double the piece.
    const DoublePoint size = a_->GetCorner(2) - a_->GetCorner(0);
    work_.ApplyState(atOne);
    EXPECT_EQ(work_.GetViewScale(), 0.5);
    EXPECT_EQ(a_->GetCorner(2) - a_->GetCorner(0), size);
}

TEST(CanvasStateList, PushCopiesAndResizeTruncates) {
    UICanvas work(800, 600, nullptr);
    work.AddPiece(Opaque(40, 30), "a", {});
    CanvasStateList list;
    for (int i = 0; i < 5; ++i) {
        list.Push(CanvasState(work));
        // Moving after each push gives state i a first corner at x = i. Entries that followed the
        // live canvas would all show the last position instead.
        work.MovePieces({1, 0});
    }
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.At(4).Entry(0).corners[0].x, 4.0);
    // Shrinking drops states from the end: numbers 0 and 1 survive, so the last one left has x =
    // 1.
    list.Resize(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(1).Entry(0).corners[0].x, 1.0);
}

}  // namespace
}  // namespace vl
