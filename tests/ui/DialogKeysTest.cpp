// The dialog's key handler and window events on the in-memory dialog
// manager: what each key does to the work area, what it leaves to the
// dialog manager (Escape closing the dialog), undo right after opening, and
// the cursors following Alt and the pointer entering the window.
#include <gtest/gtest.h>

#include "LayoutDialogFixture.h"
#include "model/TPiece.h"
#include "ui/CanvasTracking.h"
#include "ui/ToolGeometry.h"

namespace vl {
namespace {

using namespace layout_item;
using test::DialogFixture;

// Sends keystrokes, modifier changes and pointer actions through the in-memory dialog manager and
// then looks at the work area, the strip and the dialog items. A key result of 1 means the handler
// consumed the key, even if nothing changed, and 0 leaves it to the dialog manager. The common
// set-up first clears the tracking state, which lives outside the fixture, then places two pieces
// and selects the first, so that keys acting on a selection have a target.
struct KeyFixture : DialogFixture {
    KeyFixture() {
        ResetCanvasTracking();
        Place("a", {40, 40});
        Place("b", {300, 40});
        Work().SetSelectedIndex(0);
    }
    int32_t Key(int32_t key, int32_t modifiers = 0) {
        return dm.DialogTrack(vlDMActionKeyStroke, key, modifiers);
    }
    IntPoint TopLeftOfA() { return Work().FindPiece("a")->GetBounds().TopLeft(); }
};

// Piece a starts at (40, 40), so one step right and two down give (41, 42). With the rotate tool
// the key is still consumed but the piece must stay.
TEST(DialogKeys, ArrowsMoveTheSelectionByOnePixelOnlyWithTheSelectTool) {
    KeyFixture f;
    EXPECT_EQ(f.Key(vlDMKeyRight), 1);
    EXPECT_EQ(f.Key(vlDMKeyDown), 1);
    EXPECT_EQ(f.Key(vlDMKeyDown), 1);
    EXPECT_EQ(f.TopLeftOfA(), (IntPoint{41, 42}));
    OnToolButton(f.Work(), kRotateTool);
    EXPECT_EQ(f.Key(vlDMKeyLeft), 1) << "handled, but inert";
    EXPECT_EQ(f.TopLeftOfA(), (IntPoint{41, 42}));
}

// The same key is sent with and without Alt, so the result depends on the modifiers passed with
// the keystroke.
TEST(DialogKeys, EscapeClosesTheDialogUnlessAltTurnedCancelIntoReset) {
    KeyFixture f;
    EXPECT_EQ(f.Key(vlDMKeyEscape), 0) << "left to the dialog manager, which cancels the dialog";
    EXPECT_EQ(f.Key(vlDMKeyCancel), 0);
    EXPECT_EQ(f.Key(vlDMKeyEscape, vlDMModAlt), 1) << "consumed in reset mode";
    for (const int32_t key :
         {int32_t{vlDMKeyReturn}, int32_t{vlDMKeyEnter}, int32_t{vlDMKeyTab}, int32_t{'b'}, int32_t{'S'}})
        EXPECT_EQ(f.Key(key), 0) << key;
    EXPECT_EQ(f.Key('q'), 1) << "other keys get the default handling";
}

TEST(DialogKeys, UndoRightAfterOpeningDoesNothingAndThenRestoresTheOpening) {
    // The plain fixture is used because the history must be untouched: nothing is placed yet and
    // all three thumbnails are in the strip.
    DialogFixture f;
    ResetCanvasTracking();
    const auto key = [&f](int32_t modifiers) {
        return f.dm.DialogTrack(vlDMActionKeyStroke, 'Z', modifiers);
    };
    EXPECT_EQ(key(vlDMModCtrl), 1);
    EXPECT_EQ(f.Work().CountPieces(), 0);
    EXPECT_EQ(f.Strip().CountPieces(), 3);

    // A double click on the first thumbnail places it.
    const IntPoint thumb = f.Strip().GetPiece(0)->GetBounds().Center();
    // A double click arrives as two press and release pairs, with only the second marked. The
    // point is computed beforehand, since placing the piece removes its thumbnail.
    for (const int32_t modifiers : {0, int32_t{vlDMModDoubleClick}}) {
        f.dm.Track(kStrip, vlDMActionButtonDown, thumb, modifiers);
        f.dm.Track(kStrip, vlDMActionButtonUp, thumb, modifiers);
    }
    ASSERT_EQ(f.Work().CountPieces(), 1);
    EXPECT_EQ(key(vlDMModCtrl), 1);
    EXPECT_EQ(f.Work().CountPieces(), 0);
    EXPECT_EQ(f.Strip().CountPieces(), 3) << "the thumbnail is back";
    // Shift turns undo into redo, which takes the thumbnail out of the strip again.
    EXPECT_EQ(key(vlDMModCtrl | vlDMModShift), 1);
    EXPECT_EQ(f.Work().CountPieces(), 1);
    EXPECT_EQ(f.Strip().CountPieces(), 2);
}

TEST(DialogKeys, CtrlMinusAndEqualsZoomWithinTheRange) {
    KeyFixture f;
    ASSERT_EQ(f.Work().GetViewScale(), 1.0);
    EXPECT_EQ(f.Key('=', vlDMModCtrl), 1);
    // 1.0 is the upper end of the range, so zooming in is consumed without effect.
    EXPECT_EQ(f.Work().GetViewScale(), 1.0);
    EXPECT_EQ(f.Key('-', vlDMModCtrl), 1);
    // One step is an eighth: 1.0 - 0.125 = 0.875. The slider shows the same value in thousandths,
    // 875.
    EXPECT_EQ(f.Work().GetViewScale(), 0.875);
    EXPECT_TRUE(f.Enabled(kZoomIn)) << "the controls follow";
    EXPECT_EQ(f.dm.Item(kZoomSlider).value, 875);
    EXPECT_EQ(f.Key('-'), 1) << "without Ctrl nothing zooms";
    EXPECT_EQ(f.Work().GetViewScale(), 0.875);
}

TEST(DialogKeys, ToolLettersChooseOnlyToolsWhoseButtonIsEnabled) {
    KeyFixture f;
    EXPECT_EQ(f.Key('r'), 1);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolRotate);
    EXPECT_EQ(f.dm.Item(kRotateTool).boolean, 1);
    ASSERT_FALSE(f.Enabled(kVanishingPointTool)) << "normal mode";
    // The letter is consumed although its button is disabled, so the previous tool must remain.
    // Letters work in either case.
    EXPECT_EQ(f.Key('V'), 1);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolRotate);
    EXPECT_EQ(f.Key('h'), 1);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolMoveView);
    // Without Ctrl this letter picks the zoom tool; with Ctrl it is undo.
    EXPECT_EQ(f.Key('Z'), 1);
    EXPECT_EQ(f.Work().GetTool(), UICanvas::kToolZoom);
    EXPECT_EQ(f.Key('a'), 1);
    EXPECT_EQ(f.Work().GetTool(), ToolCanvas::kToolSelect);
}

TEST(DialogKeys, AltAndThePointerEnteringTheWindowUpdateCursorAndHighlight) {
    KeyFixture f;
    OnToolButton(f.Work(), kZoomTool);
    EXPECT_EQ(f.dm.Item(kWorkArea).cursor, cursor::kZoomLimit) << "zoom 1.0";
    // The modifier change is sent without modifiers of its own, so the dialog manager's current
    // state has to be set first.
    f.dm.modifiers = vlDMModAlt;
    f.dm.DialogTrack(vlDMActionModifiersChanged);
    EXPECT_EQ(f.dm.Item(kWorkArea).cursor, cursor::kZoomOut);

    OnToolButton(f.Work(), kSelectTool);
    f.dm.Track(kWorkArea, vlDMActionMoveButtonUp, {60, 60}, vlDMModAlt);
    EXPECT_EQ(f.Work().GetHighlighted(), 0);
    f.dm.modifiers = 0;
    f.dm.DialogTrack(vlDMActionModifiersChanged);
    EXPECT_EQ(f.Work().GetHighlighted(), -1) << "letting Alt go drops the highlight";

    f.dm.modifiers = vlDMModAlt;
    // The highlight is brought back with Alt still held, so that its loss below can only come from
    // the pointer leaving.
    f.dm.Track(kWorkArea, vlDMActionMoveButtonUp, {60, 60}, vlDMModAlt);
    ASSERT_EQ(f.Work().GetHighlighted(), 0);
    f.dm.DialogTrack(vlDMActionPointerLeave);
    EXPECT_EQ(f.Work().GetHighlighted(), -1);
}

}  // namespace
}  // namespace vl
