// The dialog's own services: bounds and their notification, timers,
// user data, alerts and the save-file dialog of unattended runs, and the
// keyboard poll of a long operation.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <string>

#include "DialogFixture.h"
#include "VLSupport.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"

namespace vl::host::test {
namespace {

using ServicesTest = DialogTest;

// RecordDialog is itself the init callback, so the dialog is recording before the user part
// starts. Three changes follow: a larger size through the suite (first notification), a move
// (none), and a resize of the Qt window (second). The count after each step shows which change
// caused what.
TEST_F(ServicesTest, NewSizeNotifiesTheDialogFrameOnce) {
    Run(RecordDialog, [](VLDMDialogRef dialog) {
        VLHostRect bounds{};
        Dm().dialog->GetBounds(dialog, &bounds);
        // VLHostRect lists top, left, bottom, right. The top left corner stays and the dialog
        // grows by 50 in height and 100 in width.
        const VLHostRect larger{bounds.top, bounds.left, bounds.bottom + 50, bounds.right + 100};
        ASSERT_EQ(Dm().dialog->SetBounds(dialog, &larger), vlNoErr);
        // An assertion that stops here, because the next two lines index the first record.
        ASSERT_EQ(Notifications().size(), 1u);  // before SetBounds returned
        EXPECT_EQ(Notifications()[0].item, vlDMDialogFrameItem);
        EXPECT_EQ(Notifications()[0].type, kVLDMBoundsChangedNotifier);
        VLHostRect now{};
        Dm().dialog->GetBounds(dialog, &now);
        EXPECT_EQ(now.right - now.left, larger.right - larger.left);
        // All four edges move by 5, so width and height are the same as before.
        const VLHostRect moved{larger.top + 5, larger.left + 5, larger.bottom + 5, larger.right + 5};
        Dm().dialog->SetBounds(dialog, &moved);
        EXPECT_EQ(Notifications().size(), 1u);  // a move alone is no new size
        // The user's resize of the window notifies too.
        QWidget* window = Live(dialog).Window();
        // Goes past the dialog suite, straight to the widget. The Spin that follows gives the
        // event loop time to deliver what the resize causes before the records are counted.
        window->resize(window->size() + QSize(10, 0));
        Spin(10);
        ASSERT_EQ(Notifications().size(), 2u);
        EXPECT_EQ(Notifications()[1].item, vlDMDialogFrameItem);
    });
}

TEST_F(ServicesTest, KeepsUserDataAndThePluginReference) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        static int data = 0;
        // Starts as its own address, which is never null, so the nullptr read back shows that
        // GetUserData stores a value even when no user data was set.
        void* got = &got;
        Dm().dialog->GetUserData(dialog, &got);
        EXPECT_EQ(got, nullptr);
        // Only the address of data matters; the dialog hands the pointer back and the test never
        // reads through it.
        Dm().dialog->SetUserData(dialog, &data);
        Dm().dialog->GetUserData(dialog, &got);
        EXPECT_EQ(got, &data);
        VLDMPluginRef plugin = nullptr;
        Dm().dialog->GetPluginRef(dialog, &plugin);
        EXPECT_EQ(plugin, TestPlugin());
        VLHostRect screen{};
        ASSERT_EQ(Dm().basic->GetScreenBounds(&screen), vlNoErr);
        EXPECT_GT(screen.right - screen.left, 0);
    });
}

// What the timer callbacks below leave for the test to check. They are plain functions that cannot
// capture, so the record is global, and the test resets it before its run.
struct TimerLog {
    int started = 0, cancelled = 0, inner = 0;
    bool innerFiredDuringOuter = false;
    bool outerRunning = false;
};
TimerLog gTimers;

// Copies outerRunning at the moment it fires: true would mean that it ran from inside StartTimer's
// polling loop, false that it waited until StartTimer had finished.
void InnerTimer(VLDMDialogRef, VLDMTimerRef) {
    ++gTimers.inner;
    gTimers.innerFiredDuringOuter = gTimers.outerRunning;
}

// Plays a callback that takes long. It creates a second timer that is due at once and polls while
// that timer waits; the dialog has to hold InnerTimer back until this function has returned.
void StartTimer(VLDMDialogRef dialog, VLDMTimerRef timer) {
    ++gTimers.started;
    EXPECT_EQ(Dm().dialog->CancelTimer(dialog, timer), vlNoErr);  // in its own callback: nothing to do
    // A long operation polling the keyboard lets events in, but not another callback.
    gTimers.outerRunning = true;
    VLDMTimerRef inner = nullptr;
    Dm().dialog->CreateTimer(dialog, 0, InnerTimer, &inner);
    // Five polls with 2 ms between them keep the callback busy for at least 10 ms, ample for a
    // timer with delay 0 to come due while events are let in.
    for (int poll = 0; poll < 5; ++poll) {
        VLPeekKeyMessage(nullptr);
        QThread::msleep(2);
    }
    // Cleared before returning, so that an InnerTimer run afterwards records false.
    gTimers.outerRunning = false;
}

void CancelledTimer(VLDMDialogRef, VLDMTimerRef) {
    ++gTimers.cancelled;
}

// One timer fires, one is cancelled in the init callback before it can fire, and the first creates
// a third. The final counts show that the third was put off but not lost: inner is 1, and
// innerFiredDuringOuter is false.
TEST_F(ServicesTest, OneShotTimersFireOnceNeverInsideAnotherCallbackAndCancel) {
    gTimers = TimerLog{};
    // Declared outside both lambdas because the init callback stores the reference and the user
    // callback cancels it later, after the timer has fired. Cancelling then still returns vlNoErr.
    VLDMTimerRef started = nullptr;
    Run(
        [&started](VLDMDialogRef dialog) {
            Dm().dialog->CreateTimer(dialog, 1, StartTimer, &started);
            VLDMTimerRef cancelled = nullptr;
            Dm().dialog->CreateTimer(dialog, 1, CancelledTimer, &cancelled);
            EXPECT_EQ(Dm().dialog->CancelTimer(dialog, cancelled), vlNoErr);
        },
        [&started](VLDMDialogRef dialog) {
            // Must cover the 1 ms delay, the 10 ms or more that StartTimer polls, and the run of
            // the inner timer after it.
            Spin(40);
            EXPECT_EQ(Dm().dialog->CancelTimer(dialog, started), vlNoErr);  // fired already
        });
    EXPECT_EQ(gTimers.started, 1);
    EXPECT_EQ(gTimers.cancelled, 0);
    EXPECT_EQ(gTimers.inner, 1);
    EXPECT_FALSE(gTimers.innerFiredDuringOuter);
}

// Capturing stderr starts before the first alert and ends before the two refused calls, so the
// exact comparison covers the three answered alerts alone: one line each, in the order of the
// calls, without the "Discard" label.
TEST_F(ServicesTest, UnattendedAlertsAreAnsweredAndPrinted) {
    DialogManager::Instance().SetUnattended(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Dm().basic->ErrorAlert("Disk full"), vlNoErr);
    EXPECT_EQ(Dm().basic->MessageAlert("Saved"), vlNoErr);
    // Starts at 0 so that the 1 expected below must have been written by ConfirmAlert.
    int32_t confirmed = 0;
    EXPECT_EQ(Dm().basic->ConfirmAlert("Lose it?", "Discard", &confirmed), vlNoErr);
    EXPECT_EQ(confirmed, 1) << "an unattended run goes ahead";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alert: Disk full\nalert: Saved\nalert: Lose it?\n");
    EXPECT_EQ(Dm().basic->ErrorAlert(nullptr), vlParamErr);
    EXPECT_EQ(Dm().basic->ConfirmAlert("Lose it?", "Discard", nullptr), vlParamErr);
}

// The answers are used up in the order they were queued: a path, a cancel (nullopt), a path that
// is too long, and then none. Since save() reuses the same chosen and confirmed, each call also
// shows what it leaves alone from the one before.
TEST_F(ServicesTest, UnattendedSaveFileDialogTakesTheQueuedAnswers) {
    DialogManager& manager = DialogManager::Instance();
    manager.SetUnattended(true);
    manager.QueueSaveFileAnswer("/tmp/set.vlm");
    manager.QueueSaveFileAnswer(std::nullopt);
    // As many characters as the path buffer holds, which leaves no room for the terminating null:
    // the shortest path that has to be refused.
    manager.QueueSaveFileAnswer(std::string(vlDMFileSpecPathSize, 'x'));
    // A description and an extension, each ended by a null. The literal's own final null adds the
    // empty string that closes the list.
    const char kTypes[] = "Vistaloom composition\0.vlm\0";
    VLDMFileSpec folder{"/tmp"};
    VLDMFileSpec chosen{"untouched"};
    // Neither 0 nor 1, so the first call must write it.
    int32_t confirmed = -1;
    const auto save = [&] {
        return Dm().basic->SaveFileDialog("Save", kTypes, &folder, "set.vlm", &chosen, &confirmed);
    };
    ASSERT_EQ(save(), vlNoErr);
    EXPECT_EQ(confirmed, 1);
    EXPECT_STREQ(chosen.path, "/tmp/set.vlm");
    ASSERT_EQ(save(), vlNoErr);
    EXPECT_EQ(confirmed, 0);
    EXPECT_STREQ(chosen.path, "/tmp/set.vlm");  // left as it was
    EXPECT_EQ(save(), vlParamErr);              // would not fit: never cut
    testing::internal::CaptureStderr();
    ASSERT_EQ(save(), vlNoErr);  // no answer left: cancelled
    EXPECT_EQ(confirmed, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no answer"), std::string::npos);
}

// Filled by LongOperation inside the timer callback and read by the test after the run has ended.
struct PollLog {
    bool escapeSeen = false;
    bool escapeHeld = false;
    int32_t left = 0;  // the message left pending after the flush
};
PollLog gPoll;

// Posted, not sent: the event waits in Qt's queue until a poll lets events in, like real input
// during a long operation. Qt owns a posted event and deletes it after delivery, which is why it
// is allocated with new.
void PostKey(QWindow* window, QEvent::Type type, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(window, new QKeyEvent(type, key, Qt::NoModifier, text));
}

// A long operation: the user presses Escape, then "b", while it runs; it
// polls as the plug-in's cancel check does and then flushes the Escape.
void LongOperation(VLDMDialogRef dialog, VLDMTimerRef) {
    QWindow* window = DialogTest::Live(dialog).Window()->windowHandle();
    PostKey(window, QEvent::KeyPress, Qt::Key_Escape, "\x1b");
    // The bound of 50 ends the loop if Escape never arrives, so a failure shows as escapeSeen
    // being false instead of a hang.
    for (int poll = 0; poll < 50 && !gPoll.escapeSeen; ++poll) {
        // Asked before the peek, because a peek that finds Escape ends the loop and there is no
        // further pass. The result is kept once true, so a later release cannot undo it.
        gPoll.escapeHeld = gPoll.escapeHeld || VLIsKeyDown(vlDMKeyEscape);
        int32_t key = 0;
        // The peek only looks; the message leaves the queue through VLRemoveKeyMessage, and only
        // when it is Escape. A different key would stay in front for the dialog.
        if (VLPeekKeyMessage(&key) && key == vlDMKeyEscape) {
            VLRemoveKeyMessage();
            gPoll.escapeSeen = true;
        }
    }
    PostKey(window, QEvent::KeyRelease, Qt::Key_Escape, "\x1b");
    PostKey(window, QEvent::KeyPress, Qt::Key_B, "b");
    PostKey(window, QEvent::KeyRelease, Qt::Key_B, "b");
    // The flush below takes Escapes from the front of the queue and stops at the first other key,
    // here "b", without removing it. The last peek then copies that key to gPoll.left and still
    // leaves it pending.
    int32_t key = 0;
    while (VLPeekKeyMessage(&key) && key == vlDMKeyEscape) VLRemoveKeyMessage();
    VLPeekKeyMessage(&gPoll.left);
}

// Checks both sides of the poll: what the operation saw while it ran, and what the dialog received
// afterwards. Exactly one recorded track, the "b", means that neither the Escape nor a second copy
// of "b" came through.
TEST_F(ServicesTest, PollDuringALongCallbackSeesEscapeAndLeavesOtherKeysPending) {
    gPoll = PollLog{};
    int32_t ended = 0;
    Run(
        [](VLDMDialogRef dialog) {
            RecordDialog(dialog);
            VLDMTimerRef timer = nullptr;
            Dm().dialog->CreateTimer(dialog, 1, LongOperation, &timer);
        },
        [](VLDMDialogRef) { Spin(40); }, &ended);
    EXPECT_TRUE(gPoll.escapeSeen);
    EXPECT_TRUE(gPoll.escapeHeld);
    EXPECT_EQ(gPoll.left, 'b');
    // Once the callback returned, "b" reached the dialog; the Escape the
    // operation took did not cancel it.
    ASSERT_EQ(Tracks().size(), 1u);
    EXPECT_EQ(Tracks()[0].action, vlDMActionKeyStroke);
    EXPECT_EQ(Tracks()[0].key, 'b');
    EXPECT_EQ(ended, kEndedByFixture);
    // The run leaves no key behind that a later poll could find.
    EXPECT_EQ(VLPeekKeyMessage(nullptr), 0);
}

// A click made while a long operation runs lands on a layout that may have
// changed meanwhile: it is dropped, not delivered afterwards.
void LongOperationWithClick(VLDMDialogRef dialog, VLDMTimerRef) {
    // The click is aimed at the middle of the canvas, the one item the test records, so a delivery
    // at any time would leave a track.
    DialogItem& canvas = DialogTest::LiveItem(dialog, kCanvas);
    QWindow* window = DialogTest::Live(dialog).Window()->windowHandle();
    const QPointF at(canvas.Bounds().center());
    // A press lists the left button as held and a release lists none, as Qt reports the buttons
    // after the change.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            window, new QMouseEvent(type, at, at, at, Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                    Qt::NoModifier));
    // Lets the posted press and release in while this callback is still running, which is the
    // situation under test.
    for (int poll = 0; poll < 5; ++poll) VLPeekKeyMessage(nullptr);
}

// Record takes every action, so even a stray move would show. Spin runs on after the callback has
// returned, so a click that was merely put off would be delivered, and recorded, before Tracks is
// checked.
TEST_F(ServicesTest, PointerInputDuringALongCallbackIsDropped) {
    Run(
        [](VLDMDialogRef dialog) {
            Record(Item(dialog, kCanvas));
            VLDMTimerRef timer = nullptr;
            Dm().dialog->CreateTimer(dialog, 1, LongOperationWithClick, &timer);
        },
        [](VLDMDialogRef) { Spin(40); });
    EXPECT_TRUE(Tracks().empty());
}

}  // namespace
}  // namespace vl::host::test
