// Status texts, progress bars, alerts, the wait cursor and the Escape cancel
// check, with and without an open dialog, against the fake host.
#include <gtest/gtest.h>

#include "base/CancelKey.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "base/TProgressIndicator.h"
#include "base/TStatusMessage.h"
#include "base/TWaitCursor.h"
#include "support/FakeHost.h"

namespace vl {
namespace {

// The text after the equals sign is the default, which the tests below expect to see.
constexpr char kLoadPiecesKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/LoadPieces=Loading pieces...";

// Fake clock in milliseconds, moved by hand; it keeps its value from one test to the next unless
// set again.
int64_t gNow = 0;
int64_t FakeNow() {
    return gNow;
}

// A call in progress on the fake host, its dialog open when asked.
class ShellTest : public testing::Test {
protected:
    explicit ShellTest(bool dialogOpen = true)
        : context_(*host_.Filter().basicSuite, &host_.Filter(), host_.Support()) {
        if (dialogOpen) host_.OpenDialog(globals_, kStatusWidth);
        SetCancelClock(FakeNow);
    }
    // Takes the fake clock away again, so that tests outside this fixture do not run on FakeNow.
    ~ShellTest() override { SetCancelClock(nullptr); }

    static constexpr int32_t kStatusWidth = 200;
    // host_ must stay declared before context_, which is built from its filter record and support
    // routines and is destroyed before it.
    test::FakeHost host_;
    PluginGlobals globals_;
    THostContext context_;
};

class ClosedDialogTest : public ShellTest {
protected:
    ClosedDialogTest() : ShellTest(false) {}
};

// No fixture here, so no call context exists: status output goes nowhere, and Step leaves the
// count at 0.
TEST(ShellWithoutHost, EverythingIsSilentAndKeysGiveTheirDefaultText) {
    EXPECT_STREQ(Localize(kLoadPiecesKey), "Loading pieces...");
    EXPECT_STREQ(Localize("plain text"), "plain text");
    // A key without an equals sign has no default and gives an empty text.
    EXPECT_STREQ(Localize("$$$/CorvanePlugin/Shared/Vistaloom/NoDefault"), "");
    ShowStatus("%d", 1);
    TProgressIndicator progress(kLoadPiecesKey, 4);
    progress.Step();
    EXPECT_EQ(progress.Current(), 0);
    EXPECT_FALSE(CheckCancel());
    EXPECT_FALSE(FlushCancelKey());
}

TEST_F(ClosedDialogTest, StatusKeysReachTheProgressLineAsTheirDefaultText) {
    ShowStatus(kLoadPiecesKey);
    // The key is replaced by its default before formatting, so "%d of %d" takes 2 and 5.
    ShowStatus("$$$/CorvanePlugin/Shared/Vistaloom/Status/Count=%d of %d", 2, 5);
    ShowStatus("free %s", "text");
    EXPECT_EQ(host_.progressTexts, (std::vector<std::string>{"Loading pieces...", "2 of 5", "free text"}));
}

TEST_F(ClosedDialogTest, ProgressDrawsNothingAndReportsDone) {
    {
        TProgressIndicator progress(kLoadPiecesKey, 4);
        progress.Step();
        EXPECT_EQ(progress.BarEnd(), 0);
    }
    EXPECT_TRUE(host_.barFills.empty());
    EXPECT_TRUE(host_.progressTexts.empty());
    EXPECT_EQ(host_.progressDone, 1);
    EXPECT_TRUE(host_.cursors.empty());
}

TEST_F(ShellTest, ProgressOfFourStepsOverTwoHundredPixelsDrawsFourQuarters) {
    TProgressIndicator progress(kLoadPiecesKey, 4);
    EXPECT_EQ(host_.statusText, "Loading pieces...");
    // Each step fills only the newly reached part: 200 / 4 = 50 pixels, so step 2 draws from 100
    // to 150.
    for (int step = 0; step < 4; ++step) progress.Step();
    progress.Set(4);  // the same end again draws nothing
    ASSERT_EQ(host_.barFills.size(), 4u);
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(host_.barFills[step].left, 50 * step) << step;
        EXPECT_EQ(host_.barFills[step].right, 50 * (step + 1)) << step;
        EXPECT_EQ(host_.barFills[step].top, 0);
        EXPECT_EQ(host_.barFills[step].bottom, 20);
    }
    EXPECT_EQ(progress.BarEnd(), 200);
    EXPECT_EQ(progress.Current(), 4);
}

TEST_F(ShellTest, ProgressStaysInsideTheStatusLine) {
    TProgressIndicator progress(nullptr, 0);
    progress.Set(3);  // no total: nothing to draw
    progress.SetTotal(2);
    // 9 of 2 would reach pixel 900; the bar is cut to the line's 200 pixels and drawn in one fill.
    progress.Set(9);
    ASSERT_EQ(host_.barFills.size(), 1u);
    EXPECT_EQ(host_.barFills[0].right, kStatusWidth);
}

TEST_F(ShellTest, OnlyTheOutermostStatusGuardEmptiesTheLine) {
    auto outer = std::make_unique<TStatusMessage>(false);
    {
        TStatusMessage inner(false);
        inner.Show("inner %d", 1);
        EXPECT_EQ(TStatusMessage::LivingCount(), 2);
    }
    // The inner guard is gone, but its text stays because the outer one still lives.
    EXPECT_EQ(host_.statusText, "inner 1");
    outer.reset();
    EXPECT_EQ(host_.statusText, "");
    EXPECT_EQ(TStatusMessage::LivingCount(), 0);
}

TEST_F(ShellTest, StatusKeysAreLocalisedWithoutTouchingLocalisedArguments) {
    // The caller localises the argument; ShowStatus then localises the format and inserts "the
    // piece" into it.
    ShowStatus("$$$/CorvanePlugin/Shared/Vistaloom/Status/Placing=Placing %s...",
               Localize("$$$/CorvanePlugin/Shared/Vistaloom/Status/Piece=the piece"));
    EXPECT_EQ(host_.statusText, "Placing the piece...");
}

TEST_F(ShellTest, WaitCursorShowsTheWaitCursorAndRestoresTheSavedOne) {
    { TWaitCursor wait; }
    EXPECT_EQ(host_.cursors, (std::vector<int32_t>{vlDMCursorWait, host_.workAreaCursor}));
}

TEST_F(ShellTest, AlertsShowLocalisedMessages) {
    ShowError(TException());
    ShowError(TImageMappingException());
    ShowError(TException("plain message"));
    ShowMessage(kLoadPiecesKey);
    EXPECT_EQ(host_.errorAlerts,
              (std::vector<std::string>{"Unknown exception", "An image has been distorted too much.",
                                        "plain message"}));
    EXPECT_EQ(host_.messageAlerts, (std::vector<std::string>{"Loading pieces..."}));
}

TEST_F(ShellTest, CancelConsumesOnlyEscapeMessages) {
    // An ordinary key at the head of the queue neither cancels nor is removed.
    host_.keyMessages = {'A'};
    EXPECT_FALSE(CheckCancel());
    EXPECT_FALSE(FlushCancelKey());
    EXPECT_EQ(host_.keyMessages.size(), 1u);

    // CheckCancel takes one Escape, the flush takes the next and stops at 'A', so the Escape
    // behind that key stays queued.
    host_.keyMessages = {vlDMKeyEscape, vlDMKeyEscape, 'A', vlDMKeyEscape};
    EXPECT_TRUE(CheckCancel());
    EXPECT_EQ(host_.keyMessages.size(), 3u);
    EXPECT_TRUE(FlushCancelKey());
    EXPECT_EQ(host_.keyMessages, (std::deque<int32_t>{'A', vlDMKeyEscape}));
    EXPECT_FALSE(FlushCancelKey());  // the request ended with the flush
}

TEST_F(ShellTest, HeldCancelKeysCountWithoutTouchingTheQueue) {
    for (int32_t key : {vlDMKeyEscape, vlDMKeyCancel}) {
        host_.keysDown = {key};
        host_.keyMessages = {'B'};
        EXPECT_TRUE(CheckCancel()) << key;
        EXPECT_EQ(host_.keyMessages.size(), 1u) << key;
    }
}

TEST_F(ShellTest, FlushForgetsACancelOlderThanTenSeconds) {
    gNow = 1000;
    host_.keysDown = {vlDMKeyEscape};
    ASSERT_TRUE(CheckCancel());
    host_.keyMessages = {vlDMKeyEscape};
    // The cancel noted at 1000 is 11000 ms old at 12000, so the flush drops it and leaves the
    // queued Escape, although the key is still held.
    gNow += 11000;
    EXPECT_FALSE(FlushCancelKey());
    EXPECT_EQ(host_.keyMessages.size(), 1u);

    ASSERT_TRUE(CheckCancel());
    // This request dates from 12000 and is 9000 ms old at 21000, within the limit.
    gNow += 9000;
    EXPECT_TRUE(FlushCancelKey());
}

TEST_F(ShellTest, CancelDuringProgressOrCheckedStatusThrows) {
    TProgressIndicator progress(kLoadPiecesKey, 4);
    progress.Step();
    host_.keysDown = {vlDMKeyEscape};
    EXPECT_THROW(progress.Step(), TCancelException);
    // The step that threw does not count: only the first one did.
    EXPECT_EQ(progress.Current(), 1);

    // A new guard makes its own check, and its first throw ends its checks though the key stays
    // down.
    TStatusMessage status(true);
    EXPECT_THROW(status.Show("working"), TCancelException);
    EXPECT_NO_THROW(status.Show("no more checks after a cancel"));
    EXPECT_NO_THROW(ShowStatus("ShowStatus never checks"));
}

}  // namespace
}  // namespace vl
