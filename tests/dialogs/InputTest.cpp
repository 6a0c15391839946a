// Pointer and key input as the plug-in's track callbacks receive it:
// actions, item-local points, the pointer grab, modifier bits, double
// clicks, the space bar, key strokes, masks and the null tracker.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <tuple>

#include "DialogFixture.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/InputInjector.h"

namespace vl::host::test {
namespace {

using InputTest = DialogTest;

// One line of an expected sequence. The point is in the coordinates the callback gets, which for
// an item are local to it. The key is left out; the tests that need it compare it on their own.
struct Expected {
    int32_t item;
    int32_t action;
    int32_t x, y;
    int32_t modifiers;
};

// Compares the whole sequence in order. A wrong count stops the comparison before the loop can
// index past the shorter list; since the assertion sits in a helper, it leaves only this function
// and the calling test goes on.
void ExpectTracks(const std::vector<Expected>& expected) {
    const std::vector<TrackRecord>& tracks = DialogTest::Tracks();
    ASSERT_EQ(tracks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tracks[i].item, expected[i].item) << "event " << i;
        EXPECT_EQ(tracks[i].action, expected[i].action) << "event " << i;
        EXPECT_EQ(tracks[i].point.h, expected[i].x) << "event " << i;
        EXPECT_EQ(tracks[i].point.v, expected[i].y) << "event " << i;
        EXPECT_EQ(tracks[i].modifiers, expected[i].modifiers) << "event " << i;
    }
}

// Both items record, so an event given to the check box during the drag would appear as an extra
// entry. The dialog itself does not record, so changes of the modifier keys add nothing to the
// list.
TEST_F(InputTest, UserItemGetsPressDragAndReleaseInLocalPointsWhileGrabbed) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        Record(Item(dialog, kCanvas));
        Record(Item(dialog, kCheck));
        InputInjector user(Live(dialog));
        DialogItem& canvas = LiveItem(dialog, kCanvas);
        DialogItem& check = LiveItem(dialog, kCheck);
        user.Hover(canvas, QPoint(3, 4));
        user.Press(canvas, QPoint(10, 5), vlDMModShift);
        user.Move(canvas, QPoint(20, 6), vlDMModShift | vlDMModCtrl);
        // Over the check box with the button held: still the canvas's, in its coordinates.
        const QPoint overCheck = check.Bounds().center() - canvas.Bounds().topLeft();
        // The point is still counted from the canvas's corner and may lie outside the canvas. With
        // the check box centred at (60, 130) and the canvas starting at (10, 20), the callback
        // would get (50, 110).
        user.Move(canvas, overCheck);
        user.Release(canvas, overCheck, vlDMModAlt);
        // A double click: the second press, its moves and its release carry the bit.
        user.Press(canvas, QPoint(7, 7));
        user.Release(canvas, QPoint(7, 7));
        user.Press(canvas, QPoint(7, 7), vlDMModDoubleClick);
        // No modifier is passed here or at the release, yet the expected entries carry the
        // double-click bit: it lasts from the second press until the button goes up.
        user.Move(canvas, QPoint(8, 7));
        user.Release(canvas, QPoint(8, 7));
        const int32_t cx = overCheck.x(), cy = overCheck.y();
        ExpectTracks({
            {kCanvas, vlDMActionMoveButtonUp, 3, 4, 0},
            {kCanvas, vlDMActionButtonDown, 10, 5, vlDMModShift},
            {kCanvas, vlDMActionMoveButtonDown, 20, 6, vlDMModShift | vlDMModCtrl},
            {kCanvas, vlDMActionMoveButtonDown, cx, cy, 0},
            {kCanvas, vlDMActionButtonUp, cx, cy, vlDMModAlt},
            {kCanvas, vlDMActionButtonDown, 7, 7, 0},
            {kCanvas, vlDMActionButtonUp, 7, 7, 0},
            {kCanvas, vlDMActionButtonDown, 7, 7, vlDMModDoubleClick},
            {kCanvas, vlDMActionMoveButtonDown, 8, 7, vlDMModDoubleClick},
            {kCanvas, vlDMActionButtonUp, 8, 7, vlDMModDoubleClick},
        });
    });
}

// Starts at a value that is no combination of modifier bits, so a call that stored nothing would
// show.
int32_t gNullModifiers = -1;
VLHostPoint gNullPoint{};

// Passes null in place of its tracker to ask for the current pointer and modifier state. The
// results go to globals, because the callback can return only its notification request.
int32_t NotifyAndReadNullTracker(VLDMItemRef, VLDMTrackerRef) {
    Dm().tracker->GetModifiers(nullptr, &gNullModifiers);
    Dm().tracker->GetPoint(nullptr, &gNullPoint);
    return 1;  // asks for a notification
}

// The custom track callback takes the place of the recording one, while the notify callback
// installed by Record stays and logs the notification it asks for.
TEST_F(InputTest, TrackCallbackAsksForNotificationAndSeesTheCurrentStateThroughTheNullTracker) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMItemRef canvas = Item(dialog, kCanvas);
        Record(canvas);
        Dm().item->SetTrackProc(canvas, NotifyAndReadNullTracker);
        // Keeps the release away from the callback. Otherwise it would overwrite gNullModifiers
        // with the released state and ask for a second notification.
        Dm().item->SetActionMask(canvas, vlDMMaskButtonDown);
        InputInjector user(Live(dialog));
        DialogItem& item = LiveItem(dialog, kCanvas);
        user.Press(item, QPoint(4, 9), vlDMModAlt | vlDMModShift);
        user.Release(item, QPoint(4, 9));  // not in the mask
        EXPECT_EQ(gNullModifiers, vlDMModAlt | vlDMModShift);
        // The null tracker's point is in the dialog's client coordinates.
        EXPECT_EQ(gNullPoint.h, item.Bounds().left() + 4);
        EXPECT_EQ(gNullPoint.v, item.Bounds().top() + 9);
    });
    ASSERT_EQ(Notifications().size(), 1u);
    EXPECT_EQ(Notifications()[0].item, kCanvas);
}

// The dialog and the canvas both record, and the item field tells them apart. One press of the
// space bar gives two tracks, first a space-down for the item under the pointer and then a key
// stroke for the dialog; its release gives one more. The other keys go to the dialog only.
TEST_F(InputTest, KeysGoToTheDialogAndTheSpaceBarToTheItemUnderThePointer) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        RecordDialog(dialog);
        Record(Item(dialog, kCanvas));
        InputInjector user(Live(dialog));
        DialogItem& canvas = LiveItem(dialog, kCanvas);
        user.Hover(canvas, QPoint(5, 6));
        // Drops the track of the hover, which was needed only to put the pointer over the canvas.
        Tracks().clear();
        user.SpaceDown();
        user.SpaceUp();
        user.Key('a');
        // With Ctrl held the key is reported as the capital 'Z', while the plain 'a' above stays
        // as typed.
        user.Key('z', vlDMModCtrl);
        user.Key(vlDMKeyLeft, vlDMModShift);
        user.Key(vlDMKeyEscape);  // the recording track leaves it unhandled: a close request
    });
    std::vector<std::pair<int32_t, int32_t>> seen;  // (action, key)
    for (const TrackRecord& track : Tracks()) seen.emplace_back(track.action, track.key);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {vlDMActionSpaceDown, vlDMKeySpace},  {vlDMActionKeyStroke, vlDMKeySpace},
        {vlDMActionSpaceUp, vlDMKeySpace},    {vlDMActionKeyStroke, 'a'},
        {vlDMActionKeyStroke, 'Z'},           {vlDMActionKeyStroke, vlDMKeyLeft},
        {vlDMActionKeyStroke, vlDMKeyEscape},
    };
    EXPECT_EQ(seen, expected);
    // The comparison above does not stop the test when it fails, so the size is checked again
    // before the first two records are indexed.
    ASSERT_GE(Tracks().size(), 2u);
    EXPECT_EQ(Tracks()[0].item, kCanvas);
    EXPECT_EQ(Tracks()[0].point.h, 5);
    // Only the space bit is tested. It is already set in the track of the press itself, and also
    // in the key stroke that follows.
    EXPECT_EQ(Tracks()[0].modifiers & vlDMModSpace, vlDMModSpace);
    EXPECT_EQ(Tracks()[1].item, 0);  // the dialog
    EXPECT_EQ(Tracks()[1].modifiers & vlDMModSpace, vlDMModSpace);
}

TEST_F(InputTest, WindowEnterAndLeaveAndModifierChangesReachTheDialog) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        RecordDialog(dialog);
        // Replaces the mask set by RecordDialog, which leaves out the window's enter and leave,
        // with exactly the two kinds this test expects.
        Dm().dialog->SetActionMask(dialog, vlDMMaskPointerEnterLeave | vlDMMaskModifiersChanged);
        QWindow* window = Live(dialog).Window()->windowHandle();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent delivers before it returns, so these events can live on the stack and their
        // order is fixed.
        QCoreApplication::sendEvent(window, &enter);
        // The press already names Shift as held and the release no longer does: the callback is to
        // see the state after each change.
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QCoreApplication::sendEvent(window, &shift);
        QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &shiftUp);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window, &leave);
    });
    std::vector<std::pair<int32_t, int32_t>> seen;  // (action, modifiers)
    for (const TrackRecord& track : Tracks()) seen.emplace_back(track.action, track.modifiers);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {vlDMActionPointerEnter, 0},
        {vlDMActionModifiersChanged, vlDMModShift},
        {vlDMActionModifiersChanged, 0},
        {vlDMActionPointerLeave, 0},
    };
    EXPECT_EQ(seen, expected);
}

// The modifiers of each pointer event are compared with those last known, and a difference is
// reported to the dialog before the event goes to the item. Four events therefore give six tracks:
// Alt is new at the press, the same at the release, gone at the first hover and still gone at the
// second.
TEST_F(InputTest, PointerEventWithOtherModifiersTellsTheDialogOfTheChangeFirst) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        RecordDialog(dialog);
        Record(Item(dialog, kCanvas));
        // Leaves the dialog only the modifier changes, so the other tracks in the list are the
        // canvas's.
        Dm().dialog->SetActionMask(dialog, vlDMMaskModifiersChanged);
        InputInjector user(Live(dialog));
        DialogItem& canvas = LiveItem(dialog, kCanvas);
        user.Press(canvas, QPoint(5, 5), vlDMModAlt);
        user.Release(canvas, QPoint(5, 5), vlDMModAlt);
        // Alt let go with the pointer still: the next event, wherever it goes, says so.
        user.Hover(canvas, QPoint(6, 5));
        user.Hover(canvas, QPoint(7, 5));
    });
    std::vector<std::tuple<int32_t, int32_t, int32_t>> seen;  // (item, action, modifiers)
    for (const TrackRecord& track : Tracks()) seen.emplace_back(track.item, track.action, track.modifiers);
    const std::vector<std::tuple<int32_t, int32_t, int32_t>> expected = {
        {0, vlDMActionModifiersChanged, vlDMModAlt}, {kCanvas, vlDMActionButtonDown, vlDMModAlt},
        {kCanvas, vlDMActionButtonUp, vlDMModAlt},   {0, vlDMActionModifiersChanged, 0},
        {kCanvas, vlDMActionMoveButtonUp, 0},        {kCanvas, vlDMActionMoveButtonUp, 0},
    };
    EXPECT_EQ(seen, expected);
}

// Escape and the window's close button both end up as the same notification from the dialog frame.
// The recording callback takes it without passing it to DefaultNotify, so neither closes anything
// and the run ends with the fixture's item.
TEST_F(InputTest, EscapeLeftUnhandledAndTheCloseButtonAskTheDialogToClose) {
    int32_t ended = 0;
    Run(
        nullptr,
        [](VLDMDialogRef dialog) {
            RecordDialog(dialog);
            InputInjector(Live(dialog)).Key(vlDMKeyEscape);
            QWidget* window = Live(dialog).Window();
            window->close();
            EXPECT_TRUE(window->isVisible()) << "the dialog's notification decides";
        },
        &ended);
    EXPECT_EQ(ended, kEndedByFixture);
    std::vector<std::pair<int32_t, std::string>> closes;  // (item, type)
    for (const NotifyRecord& n : Notifications()) closes.emplace_back(n.item, n.type);
    EXPECT_EQ(closes, (std::vector<std::pair<int32_t, std::string>>{
                          {vlDMDialogFrameItem, kVLDMCloseRequestNotifier},
                          {vlDMDialogFrameItem, kVLDMCloseRequestNotifier}}));
}

void NotifyByDefault(VLDMDialogRef dialog, VLDMNotifierRef notifier) {
    Dm().dialog->DefaultNotify(dialog, notifier);
}

// Runs once with no notify callback and once with one that hands everything to DefaultNotify; both
// must end as Cancel. A plug-in that installs a callback thus keeps the usual closing as long as
// it forwards the request.
TEST_F(InputTest, ACloseRequestEndsTheRunAsCancelByDefault) {
    for (const bool withNotification : {false, true}) {
        int32_t ended = 0;
        Run(
            [withNotification](VLDMDialogRef dialog) {
                if (withNotification) Dm().dialog->SetNotifyProc(dialog, NotifyByDefault);
            },
            [](VLDMDialogRef dialog) { Live(dialog).Window()->close(); }, &ended);
        EXPECT_EQ(ended, kCancel) << withNotification;
    }
}

// Returns what DefaultTrack reports as handled, not a fixed answer; it would be 0 if DefaultTrack
// stored nothing.
int32_t HandleEveryKey(VLDMDialogRef dialog, VLDMTrackerRef tracker) {
    int32_t handled = 0;
    Dm().dialog->DefaultTrack(dialog, tracker, &handled);
    return handled;
}

// The counterpart to the run in which an unhandled Escape ends as Cancel. Here a track callback
// reports the key as handled, so no close request follows and the dialog is still open when the
// user part returns.
TEST_F(InputTest, HandledEscapeKeepsTheDialogOpen) {
    int32_t ended = 0;
    Run([](VLDMDialogRef dialog) { Dm().dialog->SetTrackProc(dialog, HandleEveryKey); },
        [](VLDMDialogRef dialog) {
            // The callback is only asked about actions in the dialog's mask, so the mask is set
            // before the key is sent.
            Dm().dialog->SetActionMask(dialog, vlDMDialogActionMask);
            InputInjector(Live(dialog)).Key(vlDMKeyEscape);
        },
        &ended);
    EXPECT_EQ(ended, kEndedByFixture);
}

}  // namespace
}  // namespace vl::host::test
