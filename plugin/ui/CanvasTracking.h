// Pointer and keyboard input of the layout dialog: the track callback of the
// three canvas items, the strip-to-work-area transfer of a dragged piece, the
// tool buttons and their cursors, the temporary hand on the space bar, and
// the dialog's key handler. Every callback here catches at its top
// (DialogCallbacks.h): no exception reaches the dialog manager.
#pragma once

#include <cstdint>

#include "VLDialogSuites.h"
#include "geometry/IntPoint.h"
#include "ui/DialogItem.h"

namespace vl {

class UICanvas;

// Track callback of items 1042, 1016 and 1068: routes the event to the
// canvas under the Select Image tool's transfer rule, ignores it on a dimmed
// canvas, and runs the canvas's tool. Always returns false (no notification).
int32_t TrackCanvasItem(VLDMItemRef item, VLDMTrackerRef tracker);

// With the Select Image tool: an event that crosses between strip and work
// area goes to the canvas under the pointer (point converted to that item's
// coordinates), and the piece being dragged crosses with it. Changes item
// and point accordingly.
void TrackStripTransfer(int32_t action, IntPoint& point, DialogItem& item);

// Forgets the pointer history of the previous dialog run (the last position,
// the temporary hand). Call when a dialog starts.
void ResetCanvasTracking();

// The dialog's track callback: keys, pointer entering and leaving the
// window, modifier changes. Returns whether the event was handled.
int32_t OnDialogKey(VLDMDialogRef dialog, VLDMTrackerRef tracker);

// Notification of the five tool radio buttons: after the default handling,
// a user's click chooses that button's tool.
void OnToolButtonNotify(VLDMItemRef item, VLDMNotifierRef notifier);

// Chooses the tool of radioItem's row: radio buttons, the tool of work area
// and strip, their cursors; then refreshes the controls.
void OnToolButton(UICanvas& work, int32_t radioItem);

// With the Zoom tool: the magnifier that says what a click would do.
void UpdateZoomCursor(UICanvas& work);

// With a piece selected: the curved double arrow for the pointer's
// direction from the piece's centre (point in work-area coordinates).
void UpdateRotateCursor(UICanvas& work, IntPoint point);

}  // namespace vl
