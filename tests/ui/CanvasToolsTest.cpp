// The tools on small compositions without a dialog: picking, dragging with
// and without the Shift axis lock, rotating in 45-degree steps, zooming at a
// point, keeping the composition in view, and pieces travelling between the
// strip and the work area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "UIFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/TestMemory.h"
#include "ui/Lightbox.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

using test::AddAt;

// A work area whose modifier keys the test holds down.
class KeyedCanvas : public UICanvas {
public:
    // The null argument leaves the canvas without a dialog, so the key states come from the
    // overrides below.
    KeyedCanvas(int32_t width, int32_t height) : UICanvas(width, height, nullptr) {}
    bool IsShiftDown() const override { return shift; }
    bool IsAltDown() const override { return alt; }
    bool IsControlDown() const override { return ctrl; }

    // Plain flags that a test may flip between two events, for example to let go of Shift in the
    // middle of a drag.
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// Plays a whole press: the first point is the press, the others are moves, and the last one is
// also where the button is released. The path must hold at least one point; with exactly one it is
// a click.
void DragOn(ToolCanvas& canvas, std::initializer_list<IntPoint> path) {
    auto it = path.begin();
    canvas.MouseDown(*it);
    for (++it; it != path.end(); ++it) canvas.MouseMove(*it);
    canvas.MouseUp(*(path.end() - 1));
}

TEST(SelectTool, APressOnEmptyCanvasClearsTheSelectionAndMovesNothing) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    // Snapping is off here and in the other drag tests, so that a piece's position follows from
    // the pointer's movement alone.
    work.SetSnap(false);
    work.SetSelectedIndex(0);
    // The press misses the piece, which covers {10, 10, 50, 40}. The moves after it must not drag
    // the piece that was selected before.
    DragOn(work, {{200, 200}, {220, 210}, {240, 230}});
    EXPECT_EQ(work.GetSelectedIndex(), -1);
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{10, 10}));
    EXPECT_FALSE(work.IsDragging());
}

TEST(SelectTool, TheNearerCentreWinsAndTheLaterPieceOnATie) {
    KeyedCanvas work(400, 300);
    AddAt(work, "a", 100, 100, {0, 0});    // centre (50, 50)
    AddAt(work, "b", 100, 100, {40, 0});   // centre (90, 50)
    AddAt(work, "c", 100, 100, {130, 0});  // centre (180, 50)
    // At (60, 50) the centres of a and b are 10 and 30 away, so a wins; (80, 50) is the reverse.
    // At (70, 50) both are 20 away and the later piece, b, is taken. At (135, 50) b and c are both
    // 45 away, which gives c. The last point lies on no piece.
    static const struct {
        IntPoint press;
        int32_t picked;
    } kCases[] = {{{60, 50}, 0}, {{80, 50}, 1}, {{70, 50}, 1}, {{135, 50}, 2}, {{135, 200}, -1}};
    for (const auto& c : kCases) {
        work.PickPieceAt(c.press, false);
        EXPECT_EQ(work.GetSelectedIndex(), c.picked) << c.press.x << ", " << c.press.y;
    }
}

TEST(SelectTool, DragMovesTheSelectedPieceAndRecordsOneState) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    work.SetSnap(false);
    work.SetHistoryEnabled(true);
    // Records the starting state. Without it there would be nothing for Undo to go back to.
    work.RecordHistory();
    // The pointer travels (30, 40) in two moves, which takes the piece from (10, 10) to (40, 50).
    DragOn(work, {{20, 20}, {25, 22}, {50, 60}});
    EXPECT_EQ(work.GetSelectedIndex(), 0);
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{40, 50}));
    EXPECT_FALSE(work.IsDragging());
    EXPECT_TRUE(work.CanUndo());
    // One Undo goes back to the start, past both moves, so the steps within the drag are not
    // recorded separately.
    work.Undo();
    // Looked up by name again, so the check does not depend on Undo keeping the same object.
    EXPECT_EQ(work.FindPiece("a")->GetBounds().TopLeft(), (IntPoint{10, 10}));
}

// The dragged piece is shown at half strength; its own pixels stay whole.
TEST(SelectTool, DraggingLeavesThePiecesPixelsAsTheyWere) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    // It overlaps the dragged piece, so the redraws have something to blend with.
    AddAt(work, "b", 40, 30, {30, 20});
    work.SetSnap(false);
    work.SetSelectedIndex(0);
    // Several small moves mean several redraws. If the half strength were written into the piece,
    // the pixel would fade further with each one.
    DragOn(work, {{15, 15}, {17, 16}, {19, 17}, {21, 18}, {23, 19}});
    const TColorRaster& pixels = *a->WorkingRaster();
    uint32_t corner = 0;
    // Copying the bytes reads the pixel as one 32-bit value without assuming anything about the
    // alignment of the address.
    std::memcpy(&corner, pixels.PixelAddress(0, 0), sizeof corner);
    // The top byte is the alpha, still at 0xFF.
    EXPECT_EQ(corner, 0xFF808080u);
}

// The larger movement of the first step picks the axis, in either direction,
// and that first step already keeps to it.
TEST(SelectTool, ShiftLocksTheAxisOfTheLargerFirstMovement) {
    // The steps are relative, and their absolute sizes decide. For {6, 2} then {3, 9} the x axis
    // is locked, so x adds up to 6 + 3 = 9 and both y parts are dropped. In the last row y is
    // locked: -6 + 3 = -3, although the second step is larger in x.
    static const struct {
        IntPoint firstStep;
        IntPoint secondStep;
        IntPoint moved;
    } kCases[] = {
        {{6, 2}, {3, 9}, {9, 0}},    {{-6, 2}, {-3, 9}, {-9, 0}},  {{2, 6}, {9, 3}, {0, 9}},
        {{1, -6}, {9, -3}, {0, -9}}, {{-1, -6}, {-9, 3}, {0, -3}},
    };
    for (const auto& c : kCases) {
        KeyedCanvas work(400, 300);
        TPiece* a = AddAt(work, "a", 40, 30, {100, 100});
        work.SetSnap(false);
        work.shift = true;
        const IntPoint press{110, 110};
        // Turns the relative steps into pointer positions by adding them up from the press.
        DragOn(work, {press, press + c.firstStep, press + c.firstStep + c.secondStep});
        EXPECT_EQ(a->GetBounds().TopLeft() - (IntPoint{100, 100}), c.moved)
            << "first step " << c.firstStep.x << ", " << c.firstStep.y;
    }
}

TEST(SelectTool, ReleasingShiftFreesTheAxis) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 40, 30, {100, 100});
    work.SetSnap(false);
    work.shift = true;
    work.MouseDown({110, 110});
    // The step is (10, 2), so the x axis is locked: the piece goes to (110, 100) and the 2 in y is
    // dropped.
    work.MouseMove({120, 112});
    work.shift = false;
    work.MouseMove({125, 130});
    work.MouseUp({125, 130});
    // The free step is (5, 18), which leads from (110, 100) to (115, 118). The 2 dropped under the
    // lock is not made up for; following the whole pointer path would give 120.
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{115, 118}));
}

TEST(SelectTool, ADragThatRunsOutOfMemoryEndsLikeAnyOperation) {
    // The drag's redraw allocates; a refusal there reaches the caller (the
    // tracker's guard ends the dialog's operation) instead of being dropped.
    bool refusedMidDrag = false;
    for (std::uint64_t nth = 1; nth < 200 && !refusedMidDrag; ++nth) {
        // A new canvas for each pass, so that a move cut short in one pass cannot affect the next.
        KeyedCanvas work(400, 300);
        AddAt(work, "a", 40, 30, {100, 100});
        AddAt(work, "b", 40, 30, {160, 100});
        work.SetSnap(false);
        // The press stays outside the guarded call, so the refusal falls within the move itself.
        work.MouseDown({110, 110});
        const long code = test::CodeWithRefusal(nth, [&] { work.MouseMove({150, 130}); });
        refusedMidDrag = code == kOutOfMemory;
        EXPECT_TRUE(code == 0 || refusedMidDrag) << nth;
        // A code of 0 means that the move finished without reporting a refusal. The loop stops
        // with the flag still unset, and the last check then fails.
        if (code == 0) break;
    }
    EXPECT_TRUE(refusedMidDrag);
}

// Around the centre (130, 130) from its right towards the top: the pointer
// angle wraps at +x, which must not count as almost a full turn.
TEST(RotateTool, ShiftTurnsThePieceInStepsOfFortyFiveDegrees) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 60, 60, {100, 100});
    work.SetTool(UICanvas::kToolRotate);
    work.shift = true;
    const double eighth = std::numbers::pi / 4.0;
    // The press lies level with the centre and 20 to its right, so the starting angle is 0 and
    // later pointer angles equal the turn itself.
    work.MouseDown({150, 130});
    // Seen from the centre, (180, 110) is about 22 degrees up, just under the halfway mark of
    // 22.5, and rounds to 0. Then (170, 80) is about 51 degrees and gives one step, and (125, 60)
    // about 94 degrees and gives two. Going back to (170, 80) has to return to one step, so the
    // turn is measured from the press and not added up from rounded parts.
    static const struct {
        IntPoint pointer;
        double rotation;
    } kSteps[] = {{{180, 110}, 0.0}, {{170, 80}, eighth}, {{125, 60}, 2 * eighth}, {{170, 80}, eighth}};
    for (const auto& step : kSteps) {
        work.MouseMove(step.pointer);
        EXPECT_NEAR(a->GetRotation(), step.rotation, 1e-9)
            << "at " << step.pointer.x << ", " << step.pointer.y;
    }
    work.MouseUp({170, 80});
    // Releasing at the last pointer position must not turn the piece any further.
    EXPECT_NEAR(a->GetRotation(), eighth, 1e-9);
}

TEST(RotateTool, WithoutShiftThePieceFollowsThePointer) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 60, 60, {100, 100});
    work.SetTool(UICanvas::kToolRotate);
    work.MouseDown({150, 130});
    work.MouseMove({130, 180});  // a quarter turn towards +y
    work.MouseUp({130, 180});
    // The absolute value leaves the sign of the turn open, and 0.02 radians allows for an error of
    // about one degree.
    EXPECT_NEAR(std::abs(a->GetRotation()), std::numbers::pi / 2, 0.02);
}

TEST(ZoomTool, DoesNothingAtTheLimitOfItsDirection) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    work.SetTool(UICanvas::kToolZoom);
    // A click without Alt zooms in, and 1.0 is the upper limit. The view must not be recentred on
    // the clicked point either, hence the check of the piece's position.
    work.MouseDown({20, 20});
    work.MouseUp({20, 20});
    EXPECT_EQ(work.GetViewScale(), 1.0);
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{10, 10}));

    work.SetViewScale(UICanvas::kZoomMin);
    // Taken after the change of scale, since the piece itself shrinks and moves with the zoom.
    const IntRect atMin = a->GetBounds();
    work.alt = true;
    work.MouseDown({20, 20});
    EXPECT_EQ(work.GetViewScale(), UICanvas::kZoomMin);
    EXPECT_EQ(a->GetBounds(), atMin);
}

TEST(ZoomTool, BringsTheClickedPointToTheCentre) {
    for (const bool alt : {false, true}) {
        KeyedCanvas work(400, 300);
        TPiece* a = AddAt(work, "a", 80, 60, {150, 150});
        // Starting at 0.5 leaves room in both directions.
        work.SetViewScale(0.5);
        work.SetTool(UICanvas::kToolZoom);
        work.alt = alt;
        // Clicking the centre of the piece lets the centre of its bounds tell where the clicked
        // point went.
        const IntPoint clicked = a->GetBounds().Center();
        work.MouseDown(clicked);
        // One click changes the scale by 0.125, up without Alt and down with it. The press alone
        // does this; no release is sent.
        EXPECT_EQ(work.GetViewScale(), alt ? 0.375 : 0.625);
        const IntPoint centre = a->GetBounds().Center();
        // The view of 400 x 300 has its centre at (200, 150). One pixel is allowed for rounding.
        EXPECT_NEAR(centre.x, 200, 1) << "alt " << alt;
        EXPECT_NEAR(centre.y, 150, 1) << "alt " << alt;
    }
}

TEST(MoveViewTool, KeepsTheCompositionReachingTheInnerView) {
    KeyedCanvas work(400, 300);
    AddAt(work, "a", 40, 30, {180, 130});
    // The piece covers {180, 130, 220, 160}, and the view less 80 on each side is {80, 80, 320,
    // 220}. Moving down stops when the top edge, 130, reaches 220, an offset of 90. The last row
    // shows that the axes are limited separately: -140 in x and -80 in y.
    static const struct {
        IntPoint offset;
        IntPoint clamped;
    } kCases[] = {
        {{10, -10}, {10, -10}},      // still inside the view less 80
        {{500, 0}, {320 - 180, 0}},  // left edge stops at the inner right edge
        {{-500, 0}, {80 - 220, 0}},  // right edge stops at the inner left edge
        {{0, 400}, {0, 220 - 130}}, {{-900, -900}, {80 - 220, 80 - 160}},
    };
    for (const auto& c : kCases) {
        // ClampViewOffset changes its argument in place, so it gets a copy of the table's value.
        IntPoint offset = c.offset;
        work.ClampViewOffset(offset);
        EXPECT_EQ(offset, c.clamped) << c.offset.x << ", " << c.offset.y;
    }
    work.SetTool(UICanvas::kToolMoveView);
    // The first move asks for -300 but gets -140, which puts the right edge at 80. The second one
    // asks for another -300 and must leave it there.
    DragOn(work, {{0, 0}, {-300, 0}, {-600, 0}});
    EXPECT_EQ(work.GetPiecesBounds().right, 80);
}

TEST(MoveViewTool, ADoubleClickCentresTheComposition) {
    KeyedCanvas work(400, 300);
    AddAt(work, "a", 40, 30, {10, 10});
    AddAt(work, "b", 40, 30, {60, 30});
    work.SetTool(UICanvas::kToolMoveView);
    // There is no dialog manager here to report a double click, so the flag is set by hand before
    // the press.
    work.SetDoubleClick();
    work.MouseDown({350, 250});
    work.MouseUp({350, 250});
    EXPECT_EQ(work.GetPiecesBounds().Center(), work.GetViewRect().Center());
    EXPECT_FALSE(work.IsDoubleClick()) << "the release clears the flag";
}

TEST(ArrowKeys, MoveTheSelectionOnlyWithTheSelectTool) {
    KeyedCanvas work(400, 300);
    TPiece* a = AddAt(work, "a", 40, 30, {10, 10});
    work.SetSelectedIndex(0);
    work.SetHistoryEnabled(true);
    // With a first state recorded, a key move that recorded another one would make CanUndo true.
    work.RecordHistory();
    work.MoveSelected({1, 0});
    work.MoveSelected({0, -1});
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{11, 9}));
    EXPECT_FALSE(work.CanUndo()) << "no state is recorded";
    work.SetTool(UICanvas::kToolRotate);
    work.MoveSelected({1, 0});
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{11, 9}));
}

// Work area 600 x 400 with pieces of 200 x 100 and their thumbnails in a
// strip 38 high (thumbnails 64 x 32).
struct TransferFixture {
    TransferFixture() : work(600, 400), strip(285, 38, nullptr) {
        for (const char* name : {"a", "b", "c"}) AddAt(work, name, 200, 100, {0, 0});
        // The thumbnails are made while the pieces are still placed, because GetPiece reaches the
        // placed ones. ReturnAll must therefore come after this loop.
        for (int32_t k = 0; k < work.CountPieces(); ++k) strip.AddThumbnail(*work.GetPiece(k));
        work.ReturnAll();
        work.SetSnap(false);
        work.SetHistoryEnabled(true);
        // Recorded last, so the set-up itself cannot be undone and CanUndo starts out false.
        work.RecordHistory();
    }
    IntRect Thumb(int32_t i) const { return strip.GetPiece(i)->GetBounds(); }

    KeyedCanvas work;
    Lightbox strip;
};

TEST(StripTransfer, AThumbnailDraggedIntoTheWorkAreaLandsAtTheSameGrabPointAndDragsOn) {
    TransferFixture f;
    // Thumbnail 1 is "b". With 64 x 32 pixels the grab point below lies 16 across and 24 down.
    const IntRect thumb = f.Thumb(1);  // "b"
    // Grab it a quarter across and three quarters down.
    const IntPoint grab{thumb.left + thumb.Width() / 4, thumb.top + thumb.Height() * 3 / 4};
    f.strip.MouseDown(grab);
    // A move within the strip first, so the drag is under way when the pointer crosses over.
    f.strip.MouseMove(grab + IntPoint{0, 10});
    f.work.DropFromStrip({300, 200}, f.strip);

    ASSERT_EQ(f.work.CountPieces(), 1);
    TPiece* b = f.work.GetPiece(0);
    EXPECT_STREQ(b->GetName(), "b");
    // The same relative point of the full piece (200 x 100) lies under the pointer.
    const IntPoint landed = b->GetBounds().TopLeft();
    // A quarter of 200 is 50 and three quarters of 100 are 75, so the piece should lie near (250,
    // 125). One thumbnail pixel stands for about 3 pixels of the full piece, which is why a small
    // error is allowed.
    EXPECT_NEAR(landed.x, 300 - 50, 2);
    EXPECT_NEAR(landed.y, 200 - 75, 3);
    EXPECT_EQ(f.work.GetSelectedIndex(), 0);
    EXPECT_TRUE(f.work.IsDragging());
    EXPECT_FALSE(f.work.CanUndo()) << "taking the piece records nothing yet";
    ASSERT_EQ(f.strip.CountPieces(), 2);
    // The strip keeps the thumbnail in a lightbox of its own: two in the row and one set aside
    // make up the three.
    EXPECT_EQ(f.strip.CountLightbox(), 1);
    // The drag has changed hands: it is over in the strip and goes on in the work area without a
    // second press.
    EXPECT_FALSE(f.strip.IsDragging());

    f.work.MouseMove({310, 220});
    f.work.MouseUp({310, 220});
    // The drop point (300, 200) acts as the press, so moving to (310, 220) shifts the piece by
    // (10, 20).
    EXPECT_EQ(b->GetBounds().TopLeft(), landed + (IntPoint{10, 20}));
    EXPECT_FALSE(f.work.IsDragging());
    EXPECT_TRUE(f.work.CanUndo()) << "the drop is one change";
}

TEST(StripTransfer, APieceDraggedBackIntoTheStripReturnsToTheEndOfTheRow) {
    TransferFixture f;
    // The piece is positioned while it still waits in the lightbox, and taking it out keeps that
    // position.
    f.work.FindInStrip("a")->MoveTo({100, 100});
    f.work.TakeFromLightbox("a");
    // Brings the strip in line with the work area: "a" is placed now, so its thumbnail leaves the
    // row.
    f.strip.SyncWith(f.work);
    ASSERT_EQ(f.strip.CountPieces(), 2);
    // Measured before the piece comes back; the last check needs the end of the row without it.
    const int32_t rowEnd = f.strip.GetPiecesBounds().right;

    f.work.MouseDown({150, 125});  // a quarter across, a quarter down
    f.work.MouseMove({150, 120});
    f.strip.DropFromStrip({200, 20}, f.work);
    EXPECT_EQ(f.work.CountPieces(), 0);
    EXPECT_EQ(f.work.CountLightbox(), 3);
    ASSERT_EQ(f.strip.CountPieces(), 3);
    TPiece* thumb = f.strip.GetPiece(2);
    EXPECT_STREQ(thumb->GetName(), "a");
    // A quarter of 64 is 16 and a quarter of 32 is 8, so the grabbed point lies under the pointer
    // at full and at thumbnail size alike.
    EXPECT_EQ(thumb->GetBounds().TopLeft(), (IntPoint{200 - 16, 20 - 8}));
    EXPECT_TRUE(f.strip.IsDragging());

    f.strip.MouseMove({205, 22});
    f.strip.MouseUp({205, 22});
    // While dragged, the thumbnail follows the pointer; the release puts it into the row, 4 after
    // the last one. A top of 3 centres 32 pixels in a strip of 38.
    EXPECT_EQ(thumb->GetBounds().TopLeft(), (IntPoint{rowEnd + 4, 3}));
    EXPECT_STREQ(f.strip.GetPiece(2)->GetName(), "a");
}

TEST(StripTransfer, NothingCrossesWithoutADrag) {
    TransferFixture f;
    // The source has had no press, so there is no dragged piece to hand over, in this direction or
    // the other.
    f.work.DropFromStrip({300, 200}, f.strip);
    EXPECT_EQ(f.work.CountPieces(), 0);
    f.strip.DropFromStrip({20, 20}, f.work);
    EXPECT_EQ(f.strip.CountPieces(), 3);
}

TEST(StripTransfer, ADoubleClickedThumbnailIsCentredWhenNothingIsPlaced) {
    TransferFixture f;
    // The click selects the thumbnail, and AutoPlaceFromStrip takes the selected one.
    f.strip.MouseDown(f.Thumb(2).Center());
    f.strip.MouseUp(f.Thumb(2).Center());
    f.work.AutoPlaceFromStrip(f.strip);
    ASSERT_EQ(f.work.CountPieces(), 1);
    EXPECT_STREQ(f.work.GetPiece(0)->GetName(), "c");
    EXPECT_EQ(f.work.GetPiece(0)->GetBounds().Center(), f.work.GetViewRect().Center());
    EXPECT_EQ(f.strip.CountPieces(), 2);
    // The selected thumbnail has left the row, so its index must not pass to another one.
    EXPECT_EQ(f.strip.GetSelectedIndex(), -1);
}

}  // namespace
}  // namespace vl
