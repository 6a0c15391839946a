// What the dialog makes of keys, which magnifier the Zoom tool shows, and
// where a Select Image event goes between the strip and the work area.
#include <gtest/gtest.h>

#include "VLDialogSuites.h"
#include "ui/DialogKeys.h"
#include "ui/LayoutItems.h"
#include "ui/ToolGeometry.h"
#include "ui/TransferTracker.h"

namespace vl {
namespace {

using layout_item::kStrip;
using layout_item::kWorkArea;

// Each row feeds one key and its modifiers to ClassifyKey and compares the command. The modifiers
// decide what a letter means: Z with Ctrl is undo, with Ctrl and Shift redo, and with Shift alone
// or nothing it chooses tool 4. Letters are given in both cases because either must give the same
// command.
TEST(DialogKeys, EachKeyMeansItsCommand) {
    constexpr int32_t kCtrl = vlDMModCtrl, kShift = vlDMModShift, kAlt = vlDMModAlt;
    static const struct {
        int32_t key;
        int32_t modifiers;
        KeyCommand command;
        // A unit step with y growing downwards, so Up is {0, -1}. Shift leaves the step as it is:
        // Shift+Right still gives {1, 0}.
        IntPoint offset;
        // Index of the chosen tool, 0 to 4 for a, r, h, v and z. The 0 in rows with another
        // command is only filler.
        int32_t tool;
    } kCases[] = {
        {vlDMKeyEscape, 0, KeyCommand::kCancelKey, {}, 0},
        {vlDMKeyCancel, kAlt, KeyCommand::kCancelKey, {}, 0},
        {vlDMKeyReturn, 0, KeyCommand::kUnhandled, {}, 0},
        {vlDMKeyEnter, 0, KeyCommand::kUnhandled, {}, 0},
        {vlDMKeyTab, kShift, KeyCommand::kUnhandled, {}, 0},
        {vlDMKeySpace, 0, KeyCommand::kUnhandled, {}, 0},
        {'b', 0, KeyCommand::kUnhandled, {}, 0},
        {'S', kCtrl, KeyCommand::kUnhandled, {}, 0},
        {'n', 0, KeyCommand::kUnhandled, {}, 0},
        {vlDMKeyLeft, 0, KeyCommand::kMoveSelection, {-1, 0}, 0},
        {vlDMKeyRight, kShift, KeyCommand::kMoveSelection, {1, 0}, 0},
        {vlDMKeyUp, 0, KeyCommand::kMoveSelection, {0, -1}, 0},
        {vlDMKeyDown, 0, KeyCommand::kMoveSelection, {0, 1}, 0},
        {'-', kCtrl, KeyCommand::kZoomOut, {}, 0},
        {'=', kCtrl, KeyCommand::kZoomIn, {}, 0},
        {'-', 0, KeyCommand::kDefault, {}, 0},
        {'=', 0, KeyCommand::kDefault, {}, 0},
        {'Z', kCtrl, KeyCommand::kUndo, {}, 0},
        {'z', kCtrl, KeyCommand::kUndo, {}, 0},
        {'Z', kCtrl | kShift, KeyCommand::kRedo, {}, 0},
        {'a', 0, KeyCommand::kChooseTool, {}, 0},
        {'R', 0, KeyCommand::kChooseTool, {}, 1},
        {'h', 0, KeyCommand::kChooseTool, {}, 2},
        {'v', kShift, KeyCommand::kChooseTool, {}, 3},
        {'z', 0, KeyCommand::kChooseTool, {}, 4},
        {'Z', kShift, KeyCommand::kChooseTool, {}, 4},
        {'q', 0, KeyCommand::kDefault, {}, 0},
        {'1', kCtrl, KeyCommand::kDefault, {}, 0},
    };
    for (const auto& c : kCases) {
        const KeyAction action = ClassifyKey(c.key, c.modifiers);
        EXPECT_EQ(action.command, c.command) << "key " << c.key << " modifiers " << c.modifiers;
        // The offset is compared for moves alone, so the {} of the other rows claims nothing about
        // what ClassifyKey leaves there.
        if (c.command == KeyCommand::kMoveSelection) {
            EXPECT_EQ(action.offset, c.offset) << "key " << c.key;
        }
        if (c.command == KeyCommand::kChooseTool) {
            EXPECT_EQ(action.tool, c.tool) << "key " << c.key;
        }
    }
}

// Without Alt a click zooms in, with Alt out, and the limit cursor shows when that direction is
// exhausted. At 1.0 zooming in is at its limit but Alt still gives zoom out; at 0.125 it is the
// other way round.
TEST(ZoomCursor, ShowsTheDirectionOfAClickOrItsLimit) {
    static const struct {
        double zoom;
        // With 0 placed the limit cursor is expected in both directions, even at 0.5, where either
        // would otherwise be possible.
        int32_t placed;
        bool alt;
        int32_t cursor;
    } kCases[] = {
        {1.0, 2, false, cursor::kZoomLimit}, {0.875, 2, false, cursor::kZoomIn},
        {0.125, 1, false, cursor::kZoomIn},  {0.125, 1, true, cursor::kZoomLimit},
        {0.25, 1, true, cursor::kZoomOut},   {1.0, 1, true, cursor::kZoomOut},
        {0.5, 0, false, cursor::kZoomLimit}, {0.5, 0, true, cursor::kZoomLimit},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ZoomCursorFor(c.zoom, c.placed, c.alt), c.cursor)
            << "zoom " << c.zoom << " placed " << c.placed << " alt " << c.alt;
}

// Strip above the work area, as in the dialog: S = (20, 10)-(300, 50),
// W = (20, 60)-(300, 300), a gap between them.
class TransferRoute : public testing::Test {
protected:
    // Passes one event to the fixture's tracker with the fixed rectangles. The tracker remembers
    // earlier events, so the order of calls within a test matters.
    TransferTracker::Route Event(int32_t action, IntPoint position, int32_t item) {
        return tracker.Follow(action, position, item, kS, kW);
    }
    static constexpr IntRect kS{20, 10, 300, 50};
    static constexpr IntRect kW{20, 60, 300, 300};
    // Fresh for each test, since googletest builds a new fixture object every time.
    TransferTracker tracker;
};

// The item passed in stays kStrip throughout, even over the work area; the route's item has to
// come from the position.
TEST_F(TransferRoute, ADragFromTheStripCrossesIntoTheWorkAreaOnce) {
    const auto press = Event(vlDMActionButtonDown, {50, 30}, kStrip);
    EXPECT_EQ(press.item, kStrip);
    EXPECT_FALSE(press.entered);
    const auto inStrip = Event(vlDMActionMoveButtonDown, {60, 40}, kStrip);
    EXPECT_EQ(inStrip.item, kStrip);
    EXPECT_FALSE(inStrip.entered);
    // The gap between the two: the event stays with the strip.
    const auto inGap = Event(vlDMActionMoveButtonDown, {60, 55}, kStrip);
    EXPECT_EQ(inGap.item, kStrip);
    EXPECT_FALSE(inGap.entered);
    // y 70 lies inside W (60 to 300), so this first event there changes the item and reports the
    // entry.
    const auto enter = Event(vlDMActionMoveButtonDown, {60, 70}, kStrip);
    EXPECT_EQ(enter.item, kWorkArea);
    EXPECT_TRUE(enter.entered);
    const auto on = Event(vlDMActionMoveButtonDown, {61, 90}, kStrip);
    EXPECT_EQ(on.item, kWorkArea);
    EXPECT_FALSE(on.entered) << "the piece crosses over once";
    // The release must follow the piece to the work area, or the drop would go to the strip where
    // the press began.
    const auto release = Event(vlDMActionButtonUp, {61, 90}, kStrip);
    EXPECT_EQ(release.item, kWorkArea);
    EXPECT_FALSE(release.entered);
}

TEST_F(TransferRoute, ADragFromTheWorkAreaGoesBackIntoTheStrip) {
    Event(vlDMActionButtonDown, {100, 100}, kWorkArea);
    // x 400 is right of both rectangles, which end at 300, so the event stays with the work area.
    const auto outside = Event(vlDMActionMoveButtonDown, {400, 100}, kWorkArea);
    EXPECT_EQ(outside.item, kWorkArea);
    const auto enter = Event(vlDMActionMoveButtonDown, {100, 20}, kWorkArea);
    EXPECT_EQ(enter.item, kStrip);
    EXPECT_TRUE(enter.entered);
    // Entry is reported per crossing, not per drag: coming back to W in the same drag sets it
    // again.
    const auto back = Event(vlDMActionMoveButtonDown, {100, 100}, kWorkArea);
    EXPECT_EQ(back.item, kWorkArea);
    EXPECT_TRUE(back.entered);
}

TEST_F(TransferRoute, APressStartsAfreshWhereverTheLastEventWas) {
    // A move without a button leaves the last position inside the strip. If the press did not
    // replace it, the move to (101, 100) would count as crossing from S into W.
    Event(vlDMActionMoveButtonUp, {100, 20}, kStrip);
    Event(vlDMActionButtonDown, {100, 100}, kWorkArea);
    const auto move = Event(vlDMActionMoveButtonDown, {101, 100}, kWorkArea);
    EXPECT_EQ(move.item, kWorkArea);
    EXPECT_FALSE(move.entered) << "the press on the work area is the last position";
}

}  // namespace
}  // namespace vl
