/*
 * Turns the position of the composition into scroll bar settings and bar values back into
 * positions. UpdateScrollbars goes from the canvas to the bars through ComputeScrollbar; the
 * tracker and the notifier go the other way through ScrollTo, which uses PositionFromScrollbar.
 * Both directions must use the same minimum and maximum, or the composition would jump when a bar
 * is touched.
 */
#include "ui/ScrollControls.h"

#include "ui/DialogCallbacks.h"
#include "ui/DialogContext.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// The composition can be scrolled until this much of it is left in view.
constexpr int32_t kScrollMargin = 80;
// Arrow and page steps as fractions of the scroll range.
constexpr float kSmallStepDivisor = 100.0f;
constexpr float kLargeStepDivisor = 10.0f;

void SetUpBar(const DialogItem& bar, int32_t contentSize, int32_t viewSize, int32_t position) {
    const ScrollbarSetup setup = ComputeScrollbar(contentSize, viewSize, position);
    bar.Enable(setup.enabled);
    bar.SetRange(setup.minimum, setup.maximum);
    bar.SetSteps(setup.smallStep, setup.largeStep);
    bar.SetInteger(setup.value);
}

// Moves the composition to where the bar's value puts it.
void ScrollTo(const DialogItem& bar, bool live) {
    // Starting from the present corner leaves the other axis where it is, since a bar changes only
    // its own coordinate.
    UICanvas* work = OpenSession()->Work();
    IntPoint corner = work->GetPiecesBounds().TopLeft();
    const int32_t position = PositionFromScrollbar(bar.GetInteger(), bar.GetMin(), bar.GetMax());
    if (bar.Id() == layout_item::kVerticalBar)
        corner.y = position;
    else
        corner.x = position;
    work->MoveAllTo(corner);
    // During a drag only the view is redrawn; the full render and the navigator's update wait for
    // the change notification.
    if (live) {
        work->Redraw(work->GetViewRect(), false);
        work->Refresh(work->GetViewRect());
    } else {
        work->Render(kAllRect, true);
        if (Navigator* navigator = OpenSession()->NavigatorCanvas()) navigator->Update();
    }
}

}  // namespace

// For content 600, view 800 and position 50 the range runs from -520 to 720, both ends leaving 80
// pixels in view. The steps are 12.4 and 124, and the value is -520 + 720 - 50 = 150.
ScrollbarSetup ComputeScrollbar(int32_t contentSize, int32_t viewSize, int32_t position) {
    ScrollbarSetup setup{};
    setup.enabled = contentSize > viewSize / 2;
    setup.minimum = kScrollMargin - contentSize;
    setup.maximum = viewSize - kScrollMargin;
    const float range = static_cast<float>(contentSize + viewSize - 2 * kScrollMargin);
    setup.smallStep = range / kSmallStepDivisor;
    setup.largeStep = range / kLargeStepDivisor;
    setup.value = setup.minimum + setup.maximum - position;
    return setup;
}

// The inverse of the value above: 720 - 150 - 520 gives back 50.
int32_t PositionFromScrollbar(int32_t value, int32_t minimum, int32_t maximum) {
    return maximum - value + minimum;
}

void UpdateScrollbars(UICanvas& work) {
    const DialogItem horizontal = work.GetDialogItem(layout_item::kHorizontalBar);
    const DialogItem vertical = work.GetDialogItem(layout_item::kVerticalBar);
    if (!horizontal || !vertical) return;
    // The bars keep their former range and value while disabled.
    if (work.CountPieces() < 2) {
        horizontal.Enable(false);
        vertical.Enable(false);
        return;
    }
    const IntRect content = work.GetPiecesBounds();
    const IntRect view = work.GetItem().Bounds();
    SetUpBar(horizontal, content.Width(), view.Width(), content.left);
    SetUpBar(vertical, content.Height(), view.Height(), content.top);
}

int32_t TrackScrollbar(VLDMItemRef item, VLDMTrackerRef tracker) {
    return GuardTrack(item, [&] {
        const DialogItem bar(item);
        // Reads the value the bar holds before its default tracking handles this event.
        if (TrackerAction(tracker) == vlDMActionMoveButtonDown) ScrollTo(bar, true);
        return bar.DefaultTrack(tracker);
    });
}

void OnScrollbarChanged(VLDMItemRef item, VLDMNotifierRef notifier) {
    GuardNotify(item, [&] {
        const DialogItem bar(item);
        // The default handling comes first here, and the bar's value is read after it.
        bar.DefaultNotify(notifier);
        ScrollTo(bar, false);
    });
}

void OnStripScrollButton(VLDMItemRef item, VLDMNotifierRef notifier) {
    GuardNotify(item, [&] {
        const DialogItem button(item);
        button.DefaultNotify(notifier);
        // The button's item number is what tells ScrollStrip which button was pressed.
        if (NotifierIs(notifier, kVLDMUserChangedNotifier)) OpenSession()->Strip()->ScrollStrip(button.Id());
    });
}

}  // namespace vl
