/*
 * Keeps the dialog's controls in line with the work area and carries out its zoom, option and
 * command controls. The notification handlers act only on a user's change, apply it to the work
 * area and then call RefreshControls, which derives enabled states, captions, scrollbars and the
 * status line from the canvases' current state. Handlers therefore change the model first and
 * refresh last. Alt turns the Cancel button into Reset, both in its caption and in what a click
 * does.
 */
#include "ui/DialogControls.h"

#include "base/CancelKey.h"
#include "base/StatusText.h"
#include "model/TPiece.h"
#include "ui/CanvasTracking.h"
#include "ui/CompositionCommands.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogContext.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/ScrollControls.h"
#include "ui/ToolTable.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

using namespace layout_item;

constexpr char kResetKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/UI/ResetButton=Reset";
constexpr char kCancelKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/UI/CancelButton=Cancel";
constexpr char kSelectedImageKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/UI/SelImg=Image %s selected";
constexpr char kDiscardQuestionKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/UI/DiscardQuestion=Close without saving?  The arrangement of the "
    "placed images will be lost.";
constexpr char kDiscardKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/UI/DiscardButton=Discard";
// The slider holds whole numbers, the zoom times a thousand.
constexpr double kThousandths = 1000.0;

// Alt held at the last refresh; one dialog at a time.
bool gResetMode = false;

// Throws when there is no work area; inside the callback guards this ends the dialog with an error
// instead of using a null canvas.
UICanvas& OpenWork() {
    const DialogSession* session = OpenSession();
    if (session == nullptr || session->Work() == nullptr) throw THostError(vlParamErr);
    return *session->Work();
}

void EnableItems(const DialogItem& any, std::initializer_list<int32_t> ids, bool enabled) {
    for (const int32_t id : ids) any.Sibling(id).Enable(enabled);
}

// The status line after an action: what the action noted (once), else the
// last placement's report until the next press, else the selected piece,
// else the tool.
void ShowStatusAfterAction(UICanvas& work) {
    if (const HostString note = work.TakeStatusNote(); !note.empty()) {
        // Passed as an argument, not as the format, so a percent sign in the note is shown as it
        // is.
        ShowStatus("%s", note.c_str());
        return;
    }
    if (!work.Report().IsEmpty()) {
        ShowStatus("%s", work.Report().Text());
        return;
    }
    if (const TPiece* selected = work.GetSelectedPiece(); selected != nullptr) {
        ShowStatus(kSelectedImageKey, selected->GetName());
        return;
    }
    if (const ToolRow* row = ToolRowOfTool(work.GetTool())) ShowStatus("%s", Localize(row->toolTip));
}

}  // namespace

bool IsResetMode() {
    return gResetMode;
}

void CancelDialog(VLDMDialogRef dialog) {
    // The question is asked only when there is something to lose; declining it leaves the dialog
    // open.
    if (OpenWork().HasUnsavedArrangement()) {
        // Localize's buffer is shared: the question is copied first.
        const HostString question = Localize(kDiscardQuestionKey);
        int32_t confirmed = 0;
        CheckHost(Dlg().basic->ConfirmAlert(question.c_str(), Localize(kDiscardKey), &confirmed));
        if (!confirmed) return;
    }
    CheckHost(Dlg().dialog->EndModal(dialog, kCancel));
}

int32_t SnapSliderValue(int32_t value) {
    // Integer division drops the remainder, so a value moves down to the step below it. With a
    // step of 50, for example, 1234 gives 24 * 50 = 1200.
    return value / kZoomSliderStep * kZoomSliderStep;
}

// The item serves only to reach its siblings, so any item of the dialog will do. Nothing happens
// until both work area and strip exist.
void RefreshControls(const DialogItem& item, bool activate) {
    const DialogSession* session = OpenSession();
    if (session == nullptr || session->Work() == nullptr || session->Strip() == nullptr) return;
    UICanvas& work = *session->Work();
    Lightbox& strip = *session->Strip();
    const int32_t n = work.CountPieces();
    const bool perspective = work.GetMode() == TCanvas::kModePerspective;

    UpdateZoomControls(work, work.GetViewScale());
    gResetMode = ModifierHeld(vlDMModAlt);
    item.Sibling(kCancel).SetText(Localize(gResetMode ? kResetKey : kCancelKey));
    // The number of placed pieces decides. With one piece the rotate, zoom and navigator items
    // work, but OK, Keep as Layers and Save stay disabled until a second one is placed.
    EnableItems(item, {kOK, kKeepAsLayers, kSaveComposition}, n >= 2);
    EnableItems(item, {kRotateTool, kNavigator, kZoomTool}, n >= 1);
    // Move View is useful even with nothing placed, as long as the strip has something to scroll.
    item.Sibling(kMoveViewTool).Enable(n >= 1 || strip.CanScroll());
    item.Sibling(kVanishingPointTool).Enable(perspective && n >= 2);
    // As Cancel the button is always available; as Reset it needs at least one placed piece.
    item.Sibling(kCancel).Enable(!gResetMode || n >= 1);
    const int32_t tool = work.GetTool();
    strip.SetStripActive(tool == ToolCanvas::kToolSelect ||
                         (tool == UICanvas::kToolMoveView && strip.CanScroll()));
    UpdateModeRadios(work);
    const DialogItem snap = item.Sibling(kSnapToImage);
    // Perspective mode forces snapping on, in the check box and in the work area alike, and locks
    // the box. Going back to normal mode unlocks it but leaves snapping on.
    if (perspective) {
        snap.SetBoolean(true);
        work.SetSnap(true);
    }
    snap.Enable(!perspective);
    if (activate) item.Sibling(kWorkArea).Activate();
    ShowStatusAfterAction(work);
    UpdateScrollbars(work);
}

// The zoom is a parameter because TrackZoomSlider passes the value under the drag, which the work
// area does not have yet.
void UpdateZoomControls(UICanvas& work, double zoom) {
    const DialogItem any = work.GetDialogItem(kWorkArea);
    if (!any) return;
    const bool placed = work.CountPieces() >= 1;
    any.Sibling(kZoomIn).Enable(placed && zoom < UICanvas::kZoomMax);
    any.Sibling(kZoomOut).Enable(placed && zoom > UICanvas::kZoomMin);
    const DialogItem slider = any.Sibling(kZoomSlider);
    slider.Enable(placed);
    // The cast cuts off any fraction: a zoom of 1.25 is shown as 1250.
    slider.SetInteger(static_cast<int32_t>(zoom * kThousandths));
    UpdateZoomCursor(work);
}

void OnZoomButton(VLDMItemRef item, VLDMNotifierRef notifier) {
    GuardNotify(item, [&] {
        const DialogItem button(item);
        button.DefaultNotify(notifier);
        if (!NotifierIs(notifier, kVLDMUserChangedNotifier)) return;
        UICanvas& work = OpenWork();
        switch (button.Id()) {
            case kZoomIn:
                work.SetViewScale(work.GetViewScale() + UICanvas::kZoomStep);
                break;
            case kZoomOut:
                work.SetViewScale(work.GetViewScale() - UICanvas::kZoomStep);
                break;
            default: {
                // The snapped value is written back so that the slider stands exactly at the zoom
                // that is applied: 1200 becomes 1.2.
                const int32_t value = SnapSliderValue(button.GetInteger());
                button.SetInteger(value);
                work.SetViewScale(value / kThousandths);
                break;
            }
        }
        // Reads the scale back from the work area, so the slider and buttons show what it holds
        // rather than what was asked for.
        RefreshControls(button, true);
    });
}

int32_t TrackZoomSlider(VLDMItemRef item, VLDMTrackerRef tracker) {
    return GuardTrack(item, [&] {
        const DialogItem slider(item);
        // While dragging, only the zoom controls follow the slider; the view is rescaled by
        // OnZoomButton when the change is notified. This runs before the default tracking, so it
        // uses the value from before this event.
        if (TrackerAction(tracker) == vlDMActionMoveButtonDown)
            UpdateZoomControls(OpenWork(), SnapSliderValue(slider.GetInteger()) / kThousandths);
        return slider.DefaultTrack(tracker);
    });
}

void OnOptionChanged(VLDMItemRef item, VLDMNotifierRef notifier) {
    GuardNotify(item, [&] {
        const DialogItem option(item);
        option.DefaultNotify(notifier);
        if (!NotifierIs(notifier, kVLDMUserChangedNotifier)) return;
        UICanvas& work = OpenWork();
        switch (option.Id()) {
            case kSnapToImage:
                work.ToggleSnap();
                break;
            case kPerspective:
                // Relies on the default handling above having already switched the radio button,
                // since its new state picks the mode.
                work.ChangeMode(option.GetBoolean() ? TCanvas::kModePerspective : TCanvas::kModeNormal);
                break;
            case kNormal:
                work.ChangeMode(option.GetBoolean() ? TCanvas::kModeNormal : TCanvas::kModePerspective);
                // The vanishing point tool is enabled only in perspective mode, so it must not
                // stay chosen after leaving it. The mode is read back from the work area after the
                // change.
                if (work.GetTool() == ToolCanvas::kToolVanishingPoint &&
                    work.GetMode() == TCanvas::kModeNormal)
                    OnToolButton(work, kSelectTool);
                break;
            default:
                break;
        }
        RefreshControls(option, true);
    });
}

void OnCommandButton(VLDMItemRef item, VLDMNotifierRef notifier) {
    GuardNotify(item, [&] {
        const DialogItem button(item);
        if (!NotifierIs(notifier, kVLDMUserChangedNotifier)) return;
        PluginGlobals& globals = *OpenSession()->globals;
        // Alt as it is at the click, whatever the caption last showed.
        if (button.Id() == kCancel && ModifierHeld(vlDMModAlt)) {
            ResetComposition(globals);
            // Reset leaves the tool alone, so the select tool is chosen here, once the pieces are
            // back in the strip.
            OnToolButton(OpenWork(), kSelectTool);
        } else if (button.Id() == kCancel) {
            // The Escape press that just cancelled a long operation must not
            // also close the dialog.
            if (!FlushCancelKey()) CancelDialog(button.Dialog());
        } else if (button.Id() == kSaveComposition) {
            SaveComposition(globals);
        }
        // Also reached when the user declined to close or the save was called off, so the caption
        // and status line are brought up to date then too.
        RefreshControls(button, true);
    });
}

}  // namespace vl
