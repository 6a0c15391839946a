/*
 * Handles key strokes, modifier changes and the pointer entering or leaving for the layout dialog.
 * OnDialogKey chooses by the tracker's action; for a key stroke ClassifyKey first decides the
 * meaning without touching any state, and HandleKey then acts on the work canvas. Zoom, undo and
 * redo change the canvas before RefreshControls runs, because the controls are recomputed from it.
 * The results are handled flags: 0 leaves the key to others, 1 consumes it, and DefaultTrack
 * returns the dialog manager's own answer.
 */
#include "ui/DialogKeys.h"

#include "VLDialogSuites.h"
#include "base/CancelKey.h"
#include "ui/CanvasItems.h"
#include "ui/CanvasTracking.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogControls.h"
#include "ui/LayoutItems.h"
#include "ui/ToolTable.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

constexpr int32_t kMinusKey = '-';
constexpr int32_t kEqualsKey = '=';
constexpr int32_t kUndoKey = 'Z';
// Letters reported unhandled: they are left to the dialog manager.
constexpr char kUnhandledLetters[] = "BCNPS";

int32_t UpperCase(int32_t key) {
    // Just the ASCII letters change: 'z' is 122 - 97 + 65 = 90, 'Z'. Digits, signs and other key
    // codes pass through.
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

bool IsOneOf(int32_t key, const char* letters) {
    // The loop stops at the terminator before comparing it, so key 0 matches nothing.
    for (const char* c = letters; *c != '\0'; ++c)
        if (key == *c) return true;
    return false;
}

int32_t DefaultTrack(VLDMDialogRef dialog, VLDMTrackerRef tracker) {
    int32_t handled = 0;
    CheckHost(Dlg().dialog->DefaultTrack(dialog, tracker, &handled));
    return handled;
}

// Carries out a key stroke; returns whether it counts as handled.
int32_t HandleKey(UICanvas& work, VLDMDialogRef dialog, VLDMTrackerRef tracker) {
    const int32_t modifiers = TrackerModifiers(tracker);
    const KeyAction key = ClassifyKey(TrackerKey(tracker), modifiers);
    const double zoom = work.GetViewScale();
    // Zooming needs at least one piece on the canvas; without one the zoom keys fall through to
    // the default handling.
    const bool placed = work.CountPieces() > 0;
    switch (key.command) {
        case KeyCommand::kUnhandled:
            return 0;
        case KeyCommand::kCancelKey:
            // The Escape that just cancelled a long operation, and Escape in
            // reset mode, are consumed; any other closes the dialog as Cancel.
            if (FlushCancelKey() || (modifiers & vlDMModAlt) != 0) return DefaultTrack(dialog, tracker);
            // Left unhandled, the Escape comes back to OnDialogNotify as a close request, and
            // CancelDialog decides there.
            return 0;
        case KeyCommand::kMoveSelection:
            work.MoveSelected(key.offset);
            return 1;
        case KeyCommand::kZoomOut:
            // The limit is tested before the step, so a key press at the smallest zoom changes
            // nothing.
            if (!placed || zoom <= UICanvas::kZoomMin) return DefaultTrack(dialog, tracker);
            work.SetViewScale(zoom - UICanvas::kZoomStep);
            // The item serves to find the dialog; true gives the keyboard focus back to the work
            // area.
            RefreshControls(work.GetDialogItem(layout_item::kZoomOut), true);
            return 1;
        case KeyCommand::kZoomIn:
            if (!placed || zoom >= UICanvas::kZoomMax) return DefaultTrack(dialog, tracker);
            work.SetViewScale(zoom + UICanvas::kZoomStep);
            RefreshControls(work.GetDialogItem(layout_item::kZoomIn), true);
            return 1;
        case KeyCommand::kUndo:
        case KeyCommand::kRedo:
            if (key.command == KeyCommand::kUndo)
                work.Undo();
            else
                work.Redo();
            RefreshControls(work.GetDialogItem(layout_item::kOK), true);
            return 1;
        case KeyCommand::kChooseTool: {
            // The row is certain to be found, as ClassifyKey took the tool from the same table.
            const int32_t radioItem = ToolRowOfTool(key.tool)->radioItem;
            // A letter must not choose a tool whose button is disabled.
            if (work.GetDialogItem(radioItem).IsEnabled()) OnToolButton(work, radioItem);
            return DefaultTrack(dialog, tracker);
        }
        case KeyCommand::kDefault:
            break;
    }
    return DefaultTrack(dialog, tracker);
}

// Shift, Ctrl or Alt went down or up: Alt turns Cancel into Reset, the
// magnifier's direction and the highlight follow it.
void FollowModifiers(UICanvas& work) {
    UpdateZoomCursor(work);
    // A negative index means that no piece is highlighted. While Alt is down the highlight stays.
    if (!ModifierHeld(vlDMModAlt) && work.GetHighlighted() >= 0) work.ClearHighlight();
    // False leaves the keyboard focus where it is, since pressing a modifier alone should not move
    // it.
    RefreshControls(work.GetItem(), false);
}

}  // namespace

// The order of the tests matters: fixed keys come first, then the letters left to the dialog
// manager, then the Ctrl commands, then the tools. A tool given one of the letters in
// kUnhandledLetters would therefore never be chosen by key.
KeyAction ClassifyKey(int32_t key, int32_t modifiers) {
    const bool ctrl = (modifiers & vlDMModCtrl) != 0;
    const int32_t upper = UpperCase(key);
    KeyAction action;
    switch (key) {
        case vlDMKeyCancel:
        case vlDMKeyEscape:
            action.command = KeyCommand::kCancelKey;
            return action;
        case vlDMKeyEnter:
        case vlDMKeyTab:
        case vlDMKeyReturn:
        case vlDMKeySpace:
            action.command = KeyCommand::kUnhandled;
            return action;
        case vlDMKeyLeft:
        case vlDMKeyRight:
        case vlDMKeyUp:
        case vlDMKeyDown: {
            static constexpr IntPoint kArrowSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            action.command = KeyCommand::kMoveSelection;
            // Needs the four key codes to be consecutive in the order left, right, up, down. Right
            // is then index 1 and gives {1, 0}; down is index 3 and gives {0, 1}, as y grows
            // downwards.
            action.offset = kArrowSteps[key - vlDMKeyLeft];
            return action;
        }
        default:
            break;
    }
    if (IsOneOf(upper, kUnhandledLetters)) {
        action.command = KeyCommand::kUnhandled;
    } else if (ctrl && key == kMinusKey) {
        action.command = KeyCommand::kZoomOut;
    } else if (ctrl && key == kEqualsKey) {
        action.command = KeyCommand::kZoomIn;
    } else if (ctrl && upper == kUndoKey) {
        action.command = (modifiers & vlDMModShift) != 0 ? KeyCommand::kRedo : KeyCommand::kUndo;
    } else {
        // There is no break, so the last row with a matching key wins. Without a match the command
        // stays kDefault.
        for (const ToolRow& row : kToolTable) {
            if (upper == row.key) {
                action.command = KeyCommand::kChooseTool;
                action.tool = row.tool;
            }
        }
    }
    return action;
}

int32_t OnDialogKey(VLDMDialogRef dialog, VLDMTrackerRef tracker) {
    return GuardDialogTrack(dialog, [&] {
        UICanvas* work = CanvasOfItem(layout_item::kWorkArea);
        // With no work canvas there is nothing to act on, but the dialog manager still gets the
        // event.
        if (work == nullptr) return DefaultTrack(dialog, tracker) != 0;
        switch (TrackerAction(tracker)) {
            case vlDMActionKeyStroke:
                return HandleKey(*work, dialog, tracker) != 0;
            case vlDMActionPointerEnter:
            case vlDMActionPointerLeave:
                UpdateZoomCursor(*work);
                work->ClearHighlight();
                RefreshControls(work->GetItem(), true);
                break;
            case vlDMActionModifiersChanged:
                FollowModifiers(*work);
                break;
            default:
                break;
        }
        return DefaultTrack(dialog, tracker) != 0;
    });
}

}  // namespace vl
