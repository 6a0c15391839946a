/*
 * Turns the layout dialog's pointer and space bar events into work on its canvases.
 * TrackCanvasItem deals with the space bar first; with the select tool it then lets a drag change
 * from strip to work area or back, and only after that hands the press, move or release to the
 * canvas concerned. One shared state spans a press and its release, so it must be reset before
 * another dialog's events arrive. Tool changes, whether by button or by space bar, go through
 * OnToolButton, which keeps radio buttons, canvas tools and cursors in step.
 */
#include "ui/CanvasTracking.h"

#include "base/StatusText.h"
#include "model/TPiece.h"
#include "ui/CanvasItems.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogContext.h"
#include "ui/DialogControls.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/ToolGeometry.h"
#include "ui/ToolTable.h"
#include "ui/TransferTracker.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

constexpr const char kDoubleClickOnlyInNormalKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/UI/Error/DblClick=Using double-click to auto place images is only "
    "available in Normal mode.";

// Pointer history of the open dialog (one at a time, on the host's thread).
struct TrackingState {
    TransferTracker transfer;
    // The space bar lent the Move View tool; savedTool comes back after it.
    bool temporaryHand = false;
    int32_t savedTool = ToolCanvas::kToolSelect;
    // Between a press and its release on any canvas.
    bool buttonHeld = false;
    // The work area's placed pieces at the press: a release with more placed
    // a piece (by a drop or by matching).
    int32_t placedAtPress = 0;
};
TrackingState gTracking;

UICanvas* OpenWork() {
    const DialogSession* session = OpenSession();
    return session != nullptr ? session->Work() : nullptr;
}

Lightbox* OpenStrip() {
    const DialogSession* session = OpenSession();
    return session != nullptr ? session->Strip() : nullptr;
}

// A tool without a row in the table falls back to the select button, so callers need not handle a
// null row.
int32_t RadioItemOfTool(int32_t tool) {
    const ToolRow* row = ToolRowOfTool(tool);
    return row != nullptr ? row->radioItem : layout_item::kSelectTool;
}

// Goes through OnToolButton rather than setting the tool directly, so that the radio buttons, the
// strip and the cursors come back together with the work area's tool.
void EndTemporaryHand(UICanvas& work) {
    gTracking.temporaryHand = false;
    OnToolButton(work, RadioItemOfTool(gTracking.savedTool));
}

// The space bar lends the Move View tool while it is held. A change in the
// middle of a press is left alone, so that the press is released by the tool
// that began it; the first hover after the space bar came up then gives the
// tool back.
void TrackSpaceBar(UICanvas& work, int32_t action) {
    if (gTracking.buttonHeld) return;
    if (action == vlDMActionSpaceDown) {
        // A repeated space-down must stop here: by then the current tool is the lent Move View,
        // and saving it would lose the user's own tool.
        if (gTracking.temporaryHand) return;
        gTracking.savedTool = work.GetTool();
        OnToolButton(work, layout_item::kMoveViewTool);
        gTracking.temporaryHand = true;
    } else if (gTracking.temporaryHand) {
        EndTemporaryHand(work);
    }
}

void PressCanvas(UICanvas& canvas, UICanvas& work, Lightbox& strip, const DialogItem& item, IntPoint point,
                 int32_t modifiers) {
    // Counted before the canvas acts on the press. With 2 pieces now and 3 at the release,
    // ReleaseCanvas brings the composition into view; with 2 or fewer the view stays where it is.
    gTracking.placedAtPress = work.CountPieces();
    if (&canvas == &strip && strip.GetTool() == ToolCanvas::kToolSelect) {
        item.Sibling(layout_item::kStrip).SetCursor(cursor::kClosedHand);
        item.Sibling(layout_item::kWorkArea).SetCursor(cursor::kClosedHand);
    }
    if ((modifiers & vlDMModDoubleClick) != 0) canvas.SetDoubleClick();
    gTracking.buttonHeld = true;
    canvas.MouseDown(point);
}

void ReleaseCanvas(UICanvas& canvas, UICanvas& work, Lightbox& strip, const DialogItem& item,
                   IntPoint point) {
    // The press is over before MouseUp runs, so space bar changes count again even if the release
    // fails.
    gTracking.buttonHeld = false;
    if (work.GetTool() == ToolCanvas::kToolSelect) {
        item.Sibling(layout_item::kWorkArea).SetCursor(ToolRowOfTool(ToolCanvas::kToolSelect)->cursor);
        item.Sibling(layout_item::kStrip).SetCursor(cursor::kPointingHand);
    }
    // The press of a double click left it on the canvas; MouseUp clears it.
    const bool doubleClick = canvas.IsDoubleClick();
    canvas.MouseUp(point);
    if (&canvas == &strip && doubleClick) {
        if (work.GetMode() == TCanvas::kModeNormal)
            work.AutoPlaceFromStrip(strip);
        else
            CheckHost(Dlg().basic->MessageAlert(Localize(kDoubleClickOnlyInNormalKey)));
    }
    // A photo that joined the composition may lie partly outside the view.
    if (work.CountPieces() > gTracking.placedAtPress) work.BringCompositionIntoView();
    // Comes last, because the enabled buttons and the status line depend on the pieces, selection
    // and report that the release leaves behind.
    RefreshControls(item, true);
}

void HoverWorkArea(UICanvas& work, IntPoint point, int32_t modifiers) {
    if ((modifiers & vlDMModAlt) == 0) {
        // Catches a space-up that TrackSpaceBar ignored because a button was down: the hand is
        // still lent, but the modifiers no longer show the space bar. If Move View was the user's
        // own tool there is nothing to switch back.
        if (work.GetTool() == UICanvas::kToolMoveView && gTracking.temporaryHand &&
            gTracking.savedTool != UICanvas::kToolMoveView && (modifiers & vlDMModSpace) == 0)
            EndTemporaryHand(work);
    } else {
        work.HighlightAt(point);
    }
    // Runs after the hand was given back, so a restored Rotate tool gets its angled cursor in this
    // same hover instead of the fixed one from the tool table.
    if (work.GetTool() == UICanvas::kToolRotate) UpdateRotateCursor(work, point);
}

bool IsPointerAction(int32_t action) {
    return action == vlDMActionButtonDown || action == vlDMActionButtonUp ||
           action == vlDMActionMoveButtonDown || action == vlDMActionMoveButtonUp;
}

}  // namespace

// Also clears buttonHeld: left over from a press without a release, it would make TrackSpaceBar
// ignore the space bar in the next dialog.
void ResetCanvasTracking() {
    gTracking = TrackingState();
}

void TrackStripTransfer(int32_t action, IntPoint& point, DialogItem& item) {
    UICanvas* work = OpenWork();
    Lightbox* strip = OpenStrip();
    if (work == nullptr || strip == nullptr) return;
    // The two items can only be compared in the dialog's coordinates. A point (10, 20) in an item
    // whose corner is at (300, 40) becomes (310, 60); for a target item with its corner at (0, 40)
    // it ends up as (310, 20).
    const IntPoint position = point + item.Bounds().TopLeft();
    const TransferTracker::Route route =
        gTracking.transfer.Follow(action, position, item.Id(), item.Sibling(layout_item::kStrip).Bounds(),
                                  item.Sibling(layout_item::kWorkArea).Bounds());
    // Must precede the next line, which takes the corner of the item the event now belongs to.
    if (route.item != item.Id()) item = item.Sibling(route.item);
    point = position - item.Bounds().TopLeft();
    // Most of the work ends here: without an entry only item and point are adjusted. On an entry,
    // the canvas being entered takes the drag and the other one is passed as its counterpart.
    if (!route.entered) return;
    if (route.item == layout_item::kStrip)
        strip->DropFromStrip(point, *work);
    else
        work->DropFromStrip(point, *strip);
}

int32_t TrackCanvasItem(VLDMItemRef itemRef, VLDMTrackerRef tracker) {
    return GuardTrack(itemRef, [&] {
        DialogItem item(itemRef);
        UICanvas* work = OpenWork();
        Lightbox* strip = OpenStrip();
        if (work == nullptr || strip == nullptr) return false;
        const int32_t action = TrackerAction(tracker);
        const int32_t modifiers = TrackerModifiers(tracker);
        // Handled ahead of the pointer filter, which would discard both space bar actions.
        if (action == vlDMActionSpaceDown || action == vlDMActionSpaceUp) {
            TrackSpaceBar(*work, action);
            return false;
        }
        if (!IsPointerAction(action)) return false;
        IntPoint point = TrackerPoint(tracker);
        // Changes item and point in place, so the canvas must be looked up afterwards. The
        // navigator takes no part in the transfer and keeps its own events.
        if (item.Id() != layout_item::kNavigator && work->GetTool() == ToolCanvas::kToolSelect)
            TrackStripTransfer(action, point, item);
        UICanvas* canvas = CanvasOfItem(item.Id());
        if (canvas == nullptr || canvas->IsDimmed()) return false;
        switch (action) {
            case vlDMActionButtonDown:
                // Cleared before the press acts, so that a report written during this press or its
                // release is still there for the refresh that shows it.
                work->Report().Clear();
                PressCanvas(*canvas, *work, *strip, item, point, modifiers);
                break;
            case vlDMActionMoveButtonDown:
                if (canvas == work && work->GetTool() == UICanvas::kToolRotate)
                    UpdateRotateCursor(*work, point);
                canvas->MouseMove(point);
                break;
            case vlDMActionButtonUp:
                ReleaseCanvas(*canvas, *work, *strip, item, point);
                break;
            case vlDMActionMoveButtonUp:
                if (canvas == work) HoverWorkArea(*work, point, modifiers);
                break;
            default:
                break;
        }
        return false;
    });
}

void OnToolButtonNotify(VLDMItemRef itemRef, VLDMNotifierRef notifier) {
    GuardNotify(itemRef, [&] {
        const DialogItem item(itemRef);
        item.DefaultNotify(notifier);
        if (!NotifierIs(notifier, kVLDMUserChangedNotifier)) return;
        if (UICanvas* work = OpenWork()) OnToolButton(*work, item.Id());
    });
}

void OnToolButton(UICanvas& work, int32_t radioItem) {
    const ToolRow* chosen = ToolRowOfItem(radioItem);
    // An item that is not a tool button leaves the current tool untouched.
    if (chosen == nullptr) return;
    const int32_t tool = chosen->tool;
    work.SetTool(tool);
    const DialogItem workItem = work.GetItem();
    // Without a work-area item the work area still has its new tool, but there are no buttons or
    // cursors to update.
    if (!workItem) return;
    for (const ToolRow& row : kToolTable)
        workItem.Sibling(row.radioItem).SetBoolean(row.radioItem == radioItem);
    // The strip knows only these two tools from here. For the others it keeps the last one it was
    // given, and RefreshControls makes it inactive.
    if (tool == ToolCanvas::kToolSelect || tool == UICanvas::kToolMoveView) {
        if (Lightbox* strip = OpenStrip()) strip->SetTool(tool);
        workItem.Sibling(layout_item::kStrip)
            .SetCursor(tool == ToolCanvas::kToolSelect ? cursor::kPointingHand : chosen->cursor);
    }
    // The zoom cursor depends on the scale, the number of pieces and Alt, so it is worked out
    // rather than taken from the tool's row.
    if (tool == UICanvas::kToolZoom)
        UpdateZoomCursor(work);
    else
        workItem.SetCursor(chosen->cursor);
    RefreshControls(workItem.Sibling(radioItem), true);
}

void UpdateZoomCursor(UICanvas& work) {
    // Every controls refresh ends up here through UpdateZoomControls; without this test it would
    // overwrite the cursor of whichever tool is in use.
    if (work.GetTool() != UICanvas::kToolZoom) return;
    const DialogItem workItem = work.GetItem();
    if (!workItem) return;
    workItem.SetCursor(ZoomCursorFor(work.GetViewScale(), work.CountPieces(), ModifierHeld(vlDMModAlt)));
}

void UpdateRotateCursor(UICanvas& work, IntPoint point) {
    const DialogItem workItem = work.GetItem();
    if (!workItem) return;
    const TPiece* selected = work.GetSelectedPiece();
    // Without a selected piece there is no centre to measure from, so the tool's fixed cursor is
    // shown.
    if (selected == nullptr) {
        workItem.SetCursor(ToolRowOfTool(UICanvas::kToolRotate)->cursor);
        return;
    }
    // The vector runs from the piece's centre to the pointer: centre (100, 100) and pointer (130,
    // 60) give (30, -40).
    const IntPoint v = point - selected->GetBounds().Center();
    workItem.SetCursor(RotateCursorForAngle(PointerAngle(DoublePoint(v))));
}

}  // namespace vl
