// Pointer events through the canvas items' track callback on the in-memory
// dialog manager: a thumbnail dragged across into the work area, double
// clicks on thumbnails, the cursors of each tool, the space-bar hand, and a
// dimmed strip ignoring the pointer.
#include <gtest/gtest.h>

#include "LayoutDialogFixture.h"
#include "model/TPiece.h"
#include "ui/CanvasTracking.h"
#include "ui/ToolGeometry.h"
#include "ui/ToolTable.h"

namespace vl {
namespace {

using namespace layout_item;
using test::DialogFixture;

struct TrackingFixture : DialogFixture {
    // The tracking keeps state outside the fixture. Resetting it here stops a press or a borrowed
    // tool of one test from reaching the next.
    TrackingFixture() { ResetCanvasTracking(); }

    // Events as the dialog manager delivers them: to the item of the press,
    // in that item's coordinates, whatever item lies under the pointer.
    void Press(int32_t id, IntPoint local, int32_t modifiers = 0) {
        dm.Track(id, vlDMActionButtonDown, local, modifiers);
    }
    void Move(int32_t id, IntPoint local) { dm.Track(id, vlDMActionMoveButtonDown, local); }
    void Release(int32_t id, IntPoint local) { dm.Track(id, vlDMActionButtonUp, local); }
    void Hover(int32_t id, IntPoint local, int32_t modifiers = 0) {
        dm.Track(id, vlDMActionMoveButtonUp, local, modifiers);
    }
    // Modifiers go with the press only; the release is sent without them, also for a double click.
    void Click(int32_t id, IntPoint local, int32_t modifiers = 0) {
        Press(id, local, modifiers);
        Release(id, local);
    }
    // A point of item `to` in the coordinates of item `from`.
    IntPoint Local(int32_t from, int32_t to, IntPoint pointInTo) {
        // Adding the top left corner of `to` gives dialog coordinates, and taking off that of
        // `from` gives the local ones. The result may lie outside `from`, which is how a pointer
        // that has left the item is reported.
        return pointInTo + dm.Item(to).bounds.TopLeft() - dm.Item(from).bounds.TopLeft();
    }
    IntPoint ThumbCentre(int32_t i) { return Strip().GetPiece(i)->GetBounds().Center(); }
    int32_t Cursor(int32_t id) { return dm.Item(id).cursor; }
    // The expected cursor is read from the tool table, so these tests do not repeat its numbers.
    int32_t ToolCursor(int32_t tool) { return ToolRowOfTool(tool)->cursor; }
};

TEST(CanvasTracking, AThumbnailDraggedOutOfTheStripDragsOnInTheWorkArea) {
    TrackingFixture f;
    const IntPoint grab = f.ThumbCentre(1);
    f.Press(kStrip, grab);
    EXPECT_EQ(f.Cursor(kStrip), cursor::kClosedHand);
    // The work area shows the closed hand as well, although the press was in the strip, because
    // the drag may cross over.
    EXPECT_EQ(f.Cursor(kWorkArea), cursor::kClosedHand);
    f.Move(kStrip, grab + IntPoint{3, 3});

    const IntPoint enter{200, 100};
    // The event still goes to the strip, the item of the press. Only its coordinates tell that the
    // pointer is now over the work area.
    f.Move(kStrip, f.Local(kStrip, kWorkArea, enter));
    ASSERT_EQ(f.Work().CountPieces(), 1);
    TPiece* b = f.Work().GetPiece(0);
    EXPECT_STREQ(b->GetName(), "b");
    EXPECT_TRUE(b->GetBounds().Contains(enter));
    EXPECT_NEAR(b->GetBounds().Center().x, enter.x, 2)
        << "grabbed at its centre, it lies centred under the pointer";
    EXPECT_NEAR(b->GetBounds().Center().y, enter.y, 2);
    EXPECT_EQ(f.Strip().CountPieces(), 2);

    const IntRect landed = b->GetBounds();
    // The strip goes on receiving the events, but now they move the piece in the work area.
    f.Move(kStrip, f.Local(kStrip, kWorkArea, enter + IntPoint{30, 10}));
    f.Release(kStrip, f.Local(kStrip, kWorkArea, enter + IntPoint{30, 10}));
    EXPECT_EQ(b->GetBounds(), landed.Offset(30, 10));
    EXPECT_FALSE(f.Work().IsDragging());
    // The release ends the closed hand on both items: the work area shows its tool's cursor again
    // and the strip its pointing hand.
    EXPECT_EQ(f.Cursor(kWorkArea), f.ToolCursor(ToolCanvas::kToolSelect));
    EXPECT_EQ(f.Cursor(kStrip), cursor::kPointingHand);
    EXPECT_TRUE(f.Enabled(kRotateTool)) << "the release refreshed the controls";
    EXPECT_TRUE(f.Work().CanUndo());
}

TEST(CanvasTracking, APieceDraggedFromTheWorkAreaIntoTheStripGoesToTheEndOfTheRow) {
    TrackingFixture f;
    f.Place("a", {40, 40});
    const IntPoint press{60, 60};
    f.Press(kWorkArea, press);
    // A short move within the work area starts the drag before the pointer crosses into the strip.
    f.Move(kWorkArea, press + IntPoint{0, -5});
    const IntPoint inStrip{150, 10};
    f.Move(kWorkArea, f.Local(kWorkArea, kStrip, inStrip));
    EXPECT_EQ(f.Work().CountPieces(), 0);
    ASSERT_EQ(f.Strip().CountPieces(), 3);
    EXPECT_STREQ(f.Strip().GetPiece(2)->GetName(), "a");
    // Sent to the work area, where the press was, yet it has to finish the drag in the strip and
    // put the thumbnail in the row.
    f.Release(kWorkArea, f.Local(kWorkArea, kStrip, inStrip));
    EXPECT_EQ(f.Strip().GetPiece(2)->GetBounds().left, f.Strip().GetPiece(1)->GetBounds().right + 4);
}

TEST(CanvasTracking, ADoubleClickedThumbnailIsPlacedOnlyInNormalMode) {
    for (const int32_t mode : {TCanvas::kModeNormal, TCanvas::kModePerspective}) {
        // A new fixture for each mode, so that the piece placed in the first pass is back in the
        // strip for the second.
        TrackingFixture f;
        f.Work().SetMode(mode);
        const IntPoint thumb = f.ThumbCentre(0);
        f.Click(kStrip, thumb);
        // A double click arrives as a plain click followed by a second press that carries the
        // flag.
        f.Click(kStrip, thumb, vlDMModDoubleClick);
        if (mode == TCanvas::kModeNormal) {
            ASSERT_EQ(f.Work().CountPieces(), 1);
            EXPECT_EQ(f.Work().GetPiece(0)->GetBounds().Center(), f.Work().GetViewRect().Center());
            EXPECT_EQ(f.Strip().CountPieces(), 2);
            EXPECT_TRUE(f.dm.messageAlerts.empty());
        } else {
            // Outside Normal mode nothing is moved, and the user gets an alert with the reason.
            EXPECT_EQ(f.Work().CountPieces(), 0);
            EXPECT_EQ(f.Strip().CountPieces(), 3);
            EXPECT_EQ(f.dm.messageAlerts,
                      std::vector<std::string>{
                          "Using double-click to auto place images is only available in Normal mode."});
        }
    }
}

TEST(CanvasTracking, TheSpaceBarLendsTheHandAndGivesTheToolBack) {
    TrackingFixture f;
    f.Place("a", {40, 40});
    // A tool other than the default one, so that giving back a fixed tool would be noticed.
    OnToolButton(f.Work(), kRotateTool);
    f.dm.Track(kWorkArea, vlDMActionSpaceDown, {10, 10}, vlDMModSpace);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolMoveView);
    EXPECT_EQ(f.dm.Item(kMoveViewTool).boolean, 1);
    EXPECT_EQ(f.dm.Item(kRotateTool).boolean, 0);
    EXPECT_EQ(f.Cursor(kWorkArea), f.ToolCursor(UICanvas::kToolMoveView));
    // The repeat must not store the hand as the tool to give back, or the check after the release
    // of the bar would find the hand still in use.
    f.dm.Track(kWorkArea, vlDMActionSpaceDown, {10, 10}, vlDMModSpace);  // key repeat
    f.dm.Track(kWorkArea, vlDMActionSpaceUp, {10, 10});
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolRotate);
    EXPECT_EQ(f.dm.Item(kRotateTool).boolean, 1);
    EXPECT_EQ(f.Cursor(kWorkArea), f.ToolCursor(UICanvas::kToolRotate));
}

// A space bar let go in the middle of a press leaves the press to the tool
// that began it; the first hover afterwards gives the tool back.
TEST(CanvasTracking, TheHandOutlastsAPressAndEndsAtTheNextHover) {
    TrackingFixture f;
    f.Place("a", {40, 40});
    f.dm.Track(kWorkArea, vlDMActionSpaceDown, {10, 10}, vlDMModSpace);
    ASSERT_EQ(f.Work().GetTool(), UICanvas::kToolMoveView);
    const IntPoint before = f.Work().GetPiece(0)->GetBounds().TopLeft();
    f.Press(kWorkArea, {100, 100});
    f.Move(kWorkArea, {110, 105});
    // The bar goes up while the button is still down. Changing the tool at this point would finish
    // the press with a different one.
    f.dm.Track(kWorkArea, vlDMActionSpaceUp, {110, 105});
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolMoveView);
    f.Release(kWorkArea, {120, 110});
    // The last move was at (110, 105) and the release came at (120, 110). The full (20, 10) shows
    // that the release moves the view too.
    EXPECT_EQ(f.Work().GetPiece(0)->GetBounds().TopLeft(), before + (IntPoint{20, 10})) << "the view moved";
    // The modifiers of the hover decide: as long as they include the space bar, the hand stays.
    f.Hover(kWorkArea, {121, 110}, vlDMModSpace);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolMoveView) << "still held";
    f.Hover(kWorkArea, {122, 110});
    EXPECT_EQ(f.Work().GetTool(), ToolCanvas::kToolSelect);
    EXPECT_EQ(f.dm.Item(kSelectTool).boolean, 1);
}

TEST(CanvasTracking, RotateCursorsFollowThePointerAroundTheSelection) {
    TrackingFixture f;
    f.Place("a", {40, 40});
    OnToolButton(f.Work(), kRotateTool);
    f.Hover(kWorkArea, {500, 500});
    EXPECT_EQ(f.Cursor(kWorkArea), f.ToolCursor(UICanvas::kToolRotate)) << "nothing selected";
    f.Work().SetSelectedIndex(0);
    const IntPoint c = f.Work().GetPiece(0)->GetBounds().Center();
    // Offsets are from the centre of the piece, with y pointing down. The numbers rise by one for
    // each eighth of a turn clockwise: 149 above, 151 to the right, 153 below and 155 to the left.
    static const struct {
        IntPoint offset;
        int32_t cursor;
    } kCases[] = {{{50, 0}, 151},  {{40, 40}, 152}, {{0, 50}, 153},
                  {{-50, 0}, 155}, {{0, -50}, 149}, {{40, -40}, 150}};
    for (const auto& k : kCases) {
        f.Hover(kWorkArea, c + k.offset);
        EXPECT_EQ(f.Cursor(kWorkArea), k.cursor) << k.offset.x << ", " << k.offset.y;
    }
}

TEST(CanvasTracking, ToolButtonsSetTheToolsAndCursorsOfBothCanvases) {
    TrackingFixture f;
    f.Place("a", {40, 40});
    // Goes through the dialog as a user's click would, so the item's own handling has to reach
    // both canvases.
    f.dm.UserChange(kMoveViewTool);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolMoveView);
    EXPECT_EQ(f.Strip().GetTool(), UICanvas::kToolMoveView);
    EXPECT_EQ(f.Cursor(kStrip), f.ToolCursor(UICanvas::kToolMoveView));
    f.dm.UserChange(kZoomTool);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolZoom);
    // The strip keeps the hand it had before, since it does not take the zoom tool.
    EXPECT_EQ(f.Strip().GetTool(), UICanvas::kToolMoveView) << "the strip only takes tools 0 and 2";
    EXPECT_EQ(f.Cursor(kWorkArea), cursor::kZoomLimit) << "zoom 1.0";
    // No event announces the change of the key, so the cursor is updated by an explicit call. At
    // zoom 1.0 zooming out is still possible, hence a different cursor with Alt down.
    f.dm.modifiers = vlDMModAlt;
    UpdateZoomCursor(f.Work());
    EXPECT_EQ(f.Cursor(kWorkArea), cursor::kZoomOut);
    f.dm.modifiers = 0;
    f.dm.UserChange(kSelectTool);
    EXPECT_EQ(f.Strip().GetTool(), ToolCanvas::kToolSelect);
    EXPECT_EQ(f.Cursor(kStrip), cursor::kPointingHand);
    EXPECT_EQ(f.Cursor(kWorkArea), f.ToolCursor(ToolCanvas::kToolSelect));
}

TEST(CanvasTracking, ADimmedStripIgnoresThePointer) {
    TrackingFixture f;
    f.Place("a", {40, 40});
    // Choosing the rotate tool is what dims the strip here; the check below makes sure of it
    // before the clicks are tried.
    OnToolButton(f.Work(), kRotateTool);
    ASSERT_TRUE(f.Strip().IsDimmed());
    const int32_t cursorBefore = f.Cursor(kStrip);
    // Neither the click nor the double click may select or place a thumbnail, and the cursor has
    // to stay as it was.
    f.Click(kStrip, f.ThumbCentre(0));
    f.Click(kStrip, f.ThumbCentre(0), vlDMModDoubleClick);
    EXPECT_EQ(f.Strip().GetSelectedIndex(), -1);
    EXPECT_EQ(f.Work().CountPieces(), 1);
    EXPECT_EQ(f.Cursor(kStrip), cursorBefore);
}

}  // namespace
}  // namespace vl
