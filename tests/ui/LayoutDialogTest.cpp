// The layout dialog on an in-memory dialog manager: the items made from
// template 102, the rules that enable the controls, zoom, options, resizing
// and the composition commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "LayoutDialogFixture.h"
#include "base/PluginGlobals.h"
#include "model/CanvasState.h"
#include "model/TPiece.h"
#include "support/TestMemory.h"
#include "ui/CanvasTracking.h"
#include "ui/CompositionCommands.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogControls.h"
#include "ui/LayoutDialog.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/RunCanvases.h"
#include "ui/UICanvas.h"
#include "ui/UIResources.h"

namespace vl {
namespace {

using namespace layout_item;
using test::DialogFixture;
using test::FakeDialogManager;

// Runs on the fixture alone, with no piece placed, so what it checks is the state start-up leaves
// behind. The expected positions are worked out from template units, 6 / 4 pixels across and 13 /
// 8 down, in integer arithmetic that cuts the fraction off.
TEST(LayoutDialog, InitialisationConvertsTheTemplateItems) {
    DialogFixture f;
    FakeDialogManager& dm = f.dm;
    // The canvases are drawn and tracked by the plug-in itself, so each of these items needs both
    // callbacks besides the user type; without them it would stay blank or ignore the mouse.
    for (const int32_t id : {kWorkArea, kStrip, kNavigator}) {
        EXPECT_EQ(dm.Item(id).type, kVLDMUserType) << id;
        EXPECT_NE(dm.Item(id).draw, nullptr) << id;
        EXPECT_NE(dm.Item(id).track, nullptr) << id;
    }
    EXPECT_EQ(dm.Item(kWorkArea).actionMask, vlDMCanvasActionMask);
    EXPECT_EQ(dm.Item(kNavigator).actionMask, vlDMNavigatorActionMask);
    for (const int32_t id : {kHorizontalBar, kVerticalBar}) {
        EXPECT_EQ(dm.Item(id).type, kVLDMScrollbarType) << id;
        EXPECT_EQ(dm.Item(id).actionMask, vlDMScrollbarActionMask) << id;
    }

    // Each row pairs an item with its plain and its selected picture. The two numbers are not a
    // fixed distance apart (157 goes with 162, 167 with 169), so both are spelled out instead of
    // being computed from one another.
    static const struct {
        int32_t id;
        const char* type;
        int32_t picture, selected;
    } kPictureButtons[] = {
        {kSelectTool, kVLDMPictureRadioButtonType, 158, 159},
        {kRotateTool, kVLDMPictureRadioButtonType, 157, 162},
        {kMoveViewTool, kVLDMPictureRadioButtonType, 160, 161},
        {kVanishingPointTool, kVLDMPictureRadioButtonType, 163, 164},
        {kZoomTool, kVLDMPictureRadioButtonType, 165, 166},
        {kZoomOut, kVLDMPicturePushButtonType, 167, 169},
        {kZoomIn, kVLDMPicturePushButtonType, 168, 170},
        {kStripLeft, kVLDMPicturePushButtonType, 172, 174},
        {kStripRight, kVLDMPicturePushButtonType, 173, 175},
    };
    for (const auto& b : kPictureButtons) {
        const test::FakeItem& item = dm.Item(b.id);
        EXPECT_EQ(item.type, b.type) << b.id;
        EXPECT_EQ(item.picture, b.picture) << b.id;
        EXPECT_EQ(item.selectedPicture, b.selected) << b.id;
        EXPECT_EQ(item.displayOption, vlDMDisplayVariant) << b.id;
        EXPECT_NE(item.notify, nullptr) << b.id;
    }
    // Select Image is the tool that starts switched on, so its radio button must show that before
    // any click.
    EXPECT_EQ(dm.Item(kSelectTool).boolean, 1);
    EXPECT_EQ(dm.Item(kRotateTool).toolTip, "Rotate Image Tool (R)");
    EXPECT_EQ(dm.Item(kZoomTool).actionMask, vlDMToolButtonActionMask);

    EXPECT_EQ(dm.Item(kZoomSlider).type, kVLDMSliderType);
    // The slider counts thousandths of the view scale: 125 stands for a zoom of 0.125 and 1000 for
    // 1.0, the same limits the zoom buttons stop at.
    EXPECT_EQ(dm.Item(kZoomSlider).minimum, 125);
    EXPECT_EQ(dm.Item(kZoomSlider).maximum, 1000);
    // These items remain in the template but are hidden, and the controls below them move up to
    // close the gap. For Snap to Image that gives 427 - 100 = 327 as the top edge.
    for (const int32_t id : {kAdvancedBlending, kKeepAsLayers, kCylindrical, kPreview, kCompositionGroup})
        EXPECT_FALSE(dm.Item(id).visible) << id;
    // Template y 263 is 427 pixels at 13 / 8 per unit; the box moved up 100.
    EXPECT_EQ(dm.Item(kSnapToImage).bounds.top, 263 * 13 / 8 - 100);

    // A negative inset grows a rectangle, so the sunken frame lies two pixels outside the status
    // line on every side.
    const IntRect status = dm.Item(kStatusLine).bounds;
    EXPECT_EQ(dm.Item(kStatusFrame).bounds, status.Inset(-2, -2));
    EXPECT_EQ(dm.Item(kStatusFrame).frameStyle, vlDMFrameSunken);
    EXPECT_EQ(dm.Item(kStatusLine).justification, vlDMJustifyCenter);
    // The etched frame is derived from two opposite corners, the left strip button at the top left
    // and the scroll corner at the bottom right, then widened by seven pixels. Moving either of
    // these items moves the frame too.
    const IntRect block{dm.Item(kStripLeft).bounds.left, dm.Item(kStripLeft).bounds.top,
                        dm.Item(kScrollCorner).bounds.right, dm.Item(kScrollCorner).bounds.bottom};
    EXPECT_EQ(dm.Item(kStripAndWorkFrame).bounds, block.Inset(-7, -7));
    EXPECT_EQ(dm.Item(kStripAndWorkFrame).frameStyle, vlDMFrameEtched);
    // Both groups change their type to a frame, which must not lose the caption they had in the
    // template.
    for (const int32_t id : {kSettingsGroup, kNavigatorGroup}) {
        EXPECT_EQ(dm.Item(id).type, kVLDMFrameType) << id;
        EXPECT_EQ(dm.Item(id).frameStyle, vlDMFrameCaptioned) << id;
        EXPECT_EQ(dm.Item(id).text, id == kSettingsGroup ? "Settings" : "Navigator") << "captions survive";
    }
    EXPECT_EQ(dm.timersCreated, 1);
    // 439 units across give 658 pixels and 330 down give 536, so the smallest size is 652 by 511.
    // The multiplication has to come before the division, or the integer result would differ.
    const int32_t templateWidth = 439 * 6 / 4, templateHeight = 330 * 13 / 8;
    EXPECT_EQ(dm.minimumWidth, templateWidth - 6);
    EXPECT_EQ(dm.minimumHeight, templateHeight - 25);
}

// Nothing is placed at first: every piece sits in the lightbox of the work canvas and is shown as
// a thumbnail in the strip. The dialog opens at the size of the screen, not at the size of its
// template.
TEST(LayoutDialog, StartUpFillsTheScreenWithEveryPieceInTheStrip) {
    DialogFixture f;
    EXPECT_TRUE(f.dm.shown);
    EXPECT_EQ(f.dm.bounds, f.dm.screen);
    EXPECT_EQ(f.Work().CountPieces(), 0);
    // The work canvas counts the pieces not yet placed in its lightbox, while the strip is a
    // canvas of its own that holds them as ordinary pieces. The two counts have to agree.
    EXPECT_EQ(f.Work().CountLightbox(), 3);
    ASSERT_EQ(f.Strip().CountPieces(), 3);
    // The first thumbnail starts three pixels down and is six pixels less high than the strip,
    // which leaves a margin of three pixels above and below it.
    EXPECT_EQ(f.Strip().GetPiece(0)->GetBounds().TopLeft(), (IntPoint{4, 3}));
    EXPECT_EQ(f.Strip().GetPiece(0)->GetBounds().Height(), f.dm.Item(kStrip).bounds.Height() - 6);
    EXPECT_EQ(f.Work().GetViewRect().Width(), f.dm.Item(kWorkArea).bounds.Width())
        << "the canvas follows its item";
    // Filling the canvas at start-up must not count as a step the user can undo, yet the history
    // has to be recording by now so that the first real action can be undone.
    EXPECT_TRUE(f.Work().CanUndo() == false && f.Work().IsHistoryEnabled());
}

TEST(LayoutDialog, NavigatorHoldsOneReducedCopyPerPlacedPiece) {
    DialogFixture f;
    f.Place("a", {40, 40});
    f.Place("b", {200, 60});
    // The navigator is a separate canvas owned by the run's globals. It has to follow each
    // placement by itself, since the test never refreshes it directly.
    const Navigator& navigator = *f.globals.navigator;
    ASSERT_EQ(navigator.CountPieces(), 2);
    // Of the fixture's three pieces two are placed, so one is left over.
    EXPECT_EQ(navigator.CountLightbox(), 1);
    for (const char* name : {"a", "b"}) {
        const IntRect work = f.Work().FindPiece(name)->GetBounds();
        const IntRect copy = navigator.FindPiece(name)->GetBounds();
        const double scale = navigator.GetScale();
        const IntPoint offset = navigator.GetOffset();
        // The offset is in work canvas pixels and is added before scaling, not after. One edge may
        // be off by a pixel through rounding; the width depends on two rounded edges and so is
        // allowed two.
        EXPECT_NEAR(copy.left, (work.left + offset.x) * scale, 1.0) << name;
        EXPECT_NEAR(copy.Width(), work.Width() * scale, 2.0) << name;
    }
}

// Drawing clips the update rectangle to the view less one pixel on each side, so that the canvas
// never paints over its item's frame.
TEST(LayoutDialog, DrawingShowsTheUpdateRectangleWithoutTheItemsFrame) {
    DialogFixture f;
    f.Place("a", {40, 40});
    UICanvas& work = f.Work();
    // The expected values below rely on the view starting at 0, 0: after the inset its first
    // visible column and row are both 1.
    const IntRect view = work.GetViewRect();
    // What is shown is the overlap of the update rectangle with the inset view, so only a side
    // that touches the border moves. {0, 20, 30, 40} loses its left column and becomes {1, 20, 30,
    // 40}, while {10, 10, 50, 50} passes unchanged.
    static const struct {
        IntRect update;
        IntRect shown;
    } kCases[] = {
        {{10, 10, 50, 50}, {10, 10, 50, 50}},
        {view, view.Inset(1, 1)},
        {{0, 20, 30, 40}, {1, 20, 30, 40}},  // touches the left edge only
        {{-50, -50, 5, 5}, {1, 1, 5, 5}},    // reaches past the view
    };
    for (const auto& c : kCases) {
        // The display rectangle serves one draw only. Afterwards it returns to the full view, so a
        // later draw that sets nothing does not stay limited to an old part.
        work.SetDisplayRect(c.update);
        const int32_t calls = f.dm.displayCalls;
        f.dm.Draw(kWorkArea);
        EXPECT_EQ(f.dm.displayCalls, calls + 1);
        EXPECT_EQ(f.dm.lastDisplayed, c.shown) << c.update.left << ", " << c.update.top;
        EXPECT_EQ(work.GetUpdateRect(), view) << "the next draw shows everything again";
    }
    // An exception inside a dialog callback is kept and thrown again by this call, so without it a
    // failure while drawing would go unnoticed here.
    EXPECT_NO_THROW(RethrowDialogFailure());
}

// The start-up with the nth allocation failing: the failure reaches the end
// of the run and nothing is left allocated once the run is released.
TEST(LayoutDialog, AFailedAllocationAtStartUpEndsTheRunWithoutALeak) {
    test::TestMemory& memory = test::TestMemory::Instance();
    // One complete start-up and release with allocation failAt refused; 0 refuses none. It gives
    // back the number of allocations requested and whether the run failed, so a first pass can
    // measure what later passes have to cover.
    const auto start = [&](uint64_t failAt) {
        PluginGlobals globals{};
        FakeDialogManager dm(kUIResources, vlLayoutDialogTemplateNumber, &globals);
        globals.imageScale = 1.0;
        // The canvas belongs to the globals from here on; ReleaseRun below is the only clean-up
        // this run gets.
        globals.canvas = new UICanvas(600, 400, &globals);
        for (const char* name : {"a", "b"}) globals.canvas->AddPiece(test::GreyRaster(120, 90), name, {});
        // Counting begins after the globals, the dialog manager and the test pieces are set up, so
        // their allocations are not among those to refuse.
        const uint64_t before = memory.Requests();
        const long code = test::CodeWithRefusal(failAt, [&] {
            InitLayoutDialog(dm.Dialog());
            // If initialising the dialog has already ended it with an error, the composition must
            // not be started on it.
            if (dm.endError == 0) BeginComposition(globals, dm.Dialog());
        });
        if (code != 0) {
            EXPECT_EQ(code, kOutOfMemory);
        }
        // A failure inside a callback (the resize) ends the run with an error.
        const bool failed = code != 0 || dm.endError != 0;
        // A failure can arrive in two ways: thrown straight out of the start-up, or caught in a
        // callback, which sets endError and keeps the exception. Rethrowing it here also takes the
        // kept failure away before the next run.
        if (dm.endError != 0) {
            EXPECT_THROW(RethrowDialogFailure(), THostError);
        }
        // The globals are a local variable of this lambda, so the dialog code's pointer to them is
        // cleared before they are released and go out of scope.
        SetOpenDialogGlobals(nullptr);
        ReleaseRun(globals);
        return std::pair{memory.Requests() - before, failed};
    };
    const auto [requests, failed] = start(0);
    ASSERT_FALSE(failed);
    // The baseline is read after one successful run, so blocks that are allocated once and kept
    // for the whole process do not look like leaks in the runs that follow.
    const uint64_t blocks = memory.LiveBlocks();
    constexpr uint64_t kSamples = 60;
    // The step keeps the number of runs near kSamples: 600 requests give a step of 10 and 60 runs,
    // at 1, 11, 21 and so on. With fewer than 120 requests the step is 1 and each allocation is
    // refused in turn.
    for (uint64_t n = 1; n <= requests; n += std::max<uint64_t>(1, requests / kSamples)) {
        EXPECT_TRUE(start(n).second) << "allocation " << n << " of " << requests;
        EXPECT_EQ(memory.LiveBlocks(), blocks) << "allocation " << n << " of " << requests;
    }
}

// Which controls are enabled with no, one and two pieces placed, with and
// without Alt (reset mode).
TEST(LayoutDialog, ControlsFollowThePieceCountAndTheAltKey) {
    // OK and Save need two pieces; rotating, zooming and the navigator need one. The vanishing
    // point tool stays off since the mode is Normal throughout. With nothing placed, Alt turns
    // Cancel into a Reset that has nothing to reset, so the button is disabled.
    static const struct {
        int32_t placed;
        bool alt;
        bool ok, save, rotate, zoomTool, navigator, vanishing, cancel, zoomOut, slider;
        const char* cancelText;
    } kCases[] = {
        {0, false, false, false, false, false, false, false, true, false, false, "Cancel"},
        {0, true, false, false, false, false, false, false, false, false, false, "Reset"},
        {1, false, false, false, true, true, true, false, true, true, true, "Cancel"},
        {1, true, false, false, true, true, true, false, true, true, true, "Reset"},
        {2, false, true, true, true, true, true, false, true, true, true, "Cancel"},
    };
    for (const auto& c : kCases) {
        DialogFixture f;
        // The second piece goes to x = 40 + 250 = 290, on the same row as the first.
        for (int32_t i = 0; i < c.placed; ++i) f.Place(i == 0 ? "a" : "b", {40 + 250 * i, 40});
        // Changing the modifiers alone updates nothing; the refresh that follows reads them and
        // sets both the controls and the reset mode.
        f.dm.modifiers = c.alt ? vlDMModAlt : 0;
        f.Refresh();
        const std::string where = std::to_string(c.placed) + (c.alt ? " placed, Alt" : " placed");
        EXPECT_EQ(f.Enabled(kOK), c.ok) << where;
        EXPECT_EQ(f.Enabled(kSaveComposition), c.save) << where;
        EXPECT_EQ(f.Enabled(kKeepAsLayers), c.save) << where;
        EXPECT_EQ(f.Enabled(kRotateTool), c.rotate) << where;
        EXPECT_EQ(f.Enabled(kZoomTool), c.zoomTool) << where;
        EXPECT_EQ(f.Enabled(kNavigator), c.navigator) << where;
        EXPECT_EQ(f.Enabled(kVanishingPointTool), c.vanishing) << where;
        EXPECT_EQ(f.Enabled(kCancel), c.cancel) << where;
        EXPECT_EQ(f.Enabled(kZoomOut), c.zoomOut) << where;
        EXPECT_EQ(f.Enabled(kZoomSlider), c.slider) << where;
        // Zoom In is off in every row because the view is already at 1.0, the upper end of the
        // range.
        EXPECT_FALSE(f.Enabled(kZoomIn)) << where << ": zoom 1.0";
        EXPECT_EQ(f.dm.Item(kCancel).text, c.cancelText) << where;
        EXPECT_EQ(IsResetMode(), c.alt) << where;
        // Only the cases below two pieces are certain to have no scroll bars. With two it depends
        // on how wide the composition is, which ScrollBarsSpanTheCompositionWithTwoPieces covers.
        if (c.placed < 2) {
            EXPECT_FALSE(f.Enabled(kHorizontalBar) || f.Enabled(kVerticalBar)) << where;
        }
    }
}

// The tool has two uses, moving the composition and scrolling the strip, and is enabled as soon as
// either is possible. The first half has one thumbnail that fits, so only placing it enables the
// tool; the second half places nothing and relies on the strip alone.
TEST(LayoutDialog, MoveViewNeedsAPieceOrAStripThatScrolls) {
    {
        DialogFixture fits({{100, 100}});
        EXPECT_FALSE(fits.Enabled(kMoveViewTool));
        fits.Place("a", {10, 10});
        EXPECT_TRUE(fits.Enabled(kMoveViewTool));
    }
    // Twelve wide thumbnails never fit the strip.
    DialogFixture overflows({{400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100},
                             {400, 100}});
    EXPECT_TRUE(overflows.Strip().CanScroll());
    EXPECT_TRUE(overflows.Enabled(kMoveViewTool));
    // The strip starts at its left end, so there is something to scroll to on the right and
    // nothing on the left.
    EXPECT_TRUE(overflows.Enabled(kStripRight));
    EXPECT_FALSE(overflows.Enabled(kStripLeft));
}

TEST(LayoutDialog, VanishingPointToolAndSnapFollowTheMode) {
    DialogFixture f;
    f.Place("a", {40, 40});
    f.Place("b", {300, 40});
    // Snapping is switched off in the canvas and in the check box, so that finding both on later
    // can only come from Perspective mode.
    f.Work().SetSnap(false);
    f.dm.Item(kSnapToImage).boolean = 0;

    // Setting the mode on the canvas bypasses the radio buttons' handler, so the refresh alone has
    // to bring the controls in line with it.
    f.Work().SetMode(TCanvas::kModePerspective);
    f.Refresh();
    EXPECT_TRUE(f.Enabled(kVanishingPointTool));
    EXPECT_EQ(f.dm.Item(kSnapToImage).boolean, 1);
    // Perspective always snaps, so the box is shown checked and cannot be changed until the mode
    // is Normal again.
    EXPECT_FALSE(f.Enabled(kSnapToImage));
    EXPECT_TRUE(f.Work().IsSnapOn());
    EXPECT_EQ(f.dm.Item(kPerspective).boolean, 1);
    EXPECT_EQ(f.dm.Item(kNormal).boolean, 0);

    f.Work().SetMode(TCanvas::kModeNormal);
    f.Refresh();
    EXPECT_FALSE(f.Enabled(kVanishingPointTool));
    EXPECT_TRUE(f.Enabled(kSnapToImage));
    EXPECT_EQ(f.dm.Item(kSnapToImage).boolean, 1) << "Snap stays on";
    EXPECT_EQ(f.dm.Item(kNormal).boolean, 1);
}

// Grey pieces give the refinement nothing to align: switching to
// Perspective corrects nothing, so the composition and the mode stay as
// they were and the mode buttons show Normal.
TEST(LayoutDialog, PerspectiveThatCorrectsNothingLeavesTheCompositionInNormalMode) {
    DialogFixture f;
    f.Place("a", {40, 40});
    f.Place("b", {140, 60});
    // A copy of the state before the click, compared afterwards with a tolerance of 0.0: the
    // failed attempt has to put back exactly what was there, not something close to it.
    const CanvasState before(f.Work());
    f.dm.Item(kPerspective).boolean = 1;  // the click turned the radio button on
    f.dm.Item(kNormal).boolean = 0;
    f.dm.UserChange(kPerspective);
    EXPECT_EQ(f.Work().GetMode(), TCanvas::kModeNormal);
    // The handler has to undo what the click did to the radio buttons, or they would show
    // Perspective over a canvas still in Normal mode.
    EXPECT_EQ(f.dm.Item(kPerspective).boolean, 0);
    EXPECT_EQ(f.dm.Item(kNormal).boolean, 1);
    EXPECT_TRUE(f.Enabled(kSnapToImage));
    EXPECT_FALSE(f.Enabled(kVanishingPointTool));
    EXPECT_TRUE(CanvasState(f.Work()).NearlyEqual(before, 0.0));
    for (int32_t i = 0; i < f.Work().CountPieces(); ++i) EXPECT_FALSE(f.Work().GetPiece(i)->IsWarped());
}

TEST(LayoutDialog, NormalModeLeavesTheVanishingPointToolForSelectImage) {
    DialogFixture f;
    f.Place("a", {40, 40});
    f.Place("b", {300, 40});
    // The mode is set first because the vanishing point tool is available in Perspective only.
    // Going back to Normal takes that tool away, so another one has to become active.
    f.Work().SetMode(TCanvas::kModePerspective);
    OnToolButton(f.Work(), kVanishingPointTool);
    ASSERT_EQ(f.Work().GetTool(), ToolCanvas::kToolVanishingPoint);

    f.dm.Item(kNormal).boolean = 1;  // the click turned the radio button on
    f.dm.UserChange(kNormal);
    EXPECT_EQ(f.Work().GetMode(), TCanvas::kModeNormal);
    // The canvas's tool and the two radio buttons are checked separately, as they are separate
    // state that must change together.
    EXPECT_EQ(f.Work().GetTool(), ToolCanvas::kToolSelect);
    EXPECT_EQ(f.dm.Item(kSelectTool).boolean, 1);
    EXPECT_EQ(f.dm.Item(kVanishingPointTool).boolean, 0);
    EXPECT_FALSE(f.Enabled(kVanishingPointTool));
}

TEST(LayoutDialog, SnapCheckBoxTogglesSnapping) {
    DialogFixture f;
    // Compared with the state found at the start, so the test holds whether snapping begins on or
    // off.
    const bool before = f.Work().IsSnapOn();
    f.dm.UserChange(kSnapToImage);
    EXPECT_EQ(f.Work().IsSnapOn(), !before);
}

TEST(LayoutDialog, ZoomButtonsAndSliderStayWithinTheRange) {
    DialogFixture f;
    f.Place("a", {40, 40});
    EXPECT_EQ(f.dm.Item(kZoomSlider).value, 1000);
    EXPECT_FALSE(f.Enabled(kZoomIn));
    // Each click takes off one eighth: seven clicks lead from 1.0 down to 0.125, the lowest zoom,
    // where Zoom Out is disabled. Eighths are exact in binary, so no error builds up over the
    // steps.
    for (int step = 0; step < 7; ++step) f.dm.UserChange(kZoomOut);
    EXPECT_DOUBLE_EQ(f.Work().GetViewScale(), 0.125);
    EXPECT_EQ(f.dm.Item(kZoomSlider).value, 125);
    EXPECT_FALSE(f.Enabled(kZoomOut));
    EXPECT_TRUE(f.Enabled(kZoomIn));
    f.dm.UserChange(kZoomIn);
    EXPECT_DOUBLE_EQ(f.Work().GetViewScale(), 0.25);
}

TEST(LayoutDialog, SliderSnapsToEighthsWhileDraggedAndZoomsOnRelease) {
    DialogFixture f;
    f.Place("a", {40, 40});
    // The value is cut down to a step of 125, not rounded: 610 / 125 is 4.88, which gives 4 steps
    // and 500, although 625 would be nearer.
    f.dm.Item(kZoomSlider).value = 610;
    f.dm.Track(kZoomSlider, vlDMActionMoveButtonDown, {30, 4});
    EXPECT_EQ(f.dm.Item(kZoomSlider).value, 500) << "shown during the drag";
    EXPECT_DOUBLE_EQ(f.Work().GetViewScale(), 1.0) << "the zoom waits for the release";
    // The drag has already set the value to 500, so it is put back to 610 to show that the release
    // does its own snapping and does not depend on the drag before it.
    f.dm.Item(kZoomSlider).value = 610;
    f.dm.UserChange(kZoomSlider);
    EXPECT_DOUBLE_EQ(f.Work().GetViewScale(), 0.5);
    EXPECT_EQ(f.dm.Item(kZoomSlider).value, 500);
}

// Each item follows the edges it is tied to: the right column moves sideways, the status line and
// horizontal bar move down and stretch, the strip only widens, and the work area and its frame
// grow both ways. Shrinking by the same amount must restore the same rectangles, with no drift.
TEST(LayoutDialog, ResizingMovesTheColumnAndTheStatusLineAndBackAgain) {
    DialogFixture f;
    FakeDialogManager& dm = f.dm;
    const IntRect ok = dm.Item(kOK).bounds, status = dm.Item(kStatusLine).bounds,
                  strip = dm.Item(kStrip).bounds, work = dm.Item(kWorkArea).bounds,
                  bar = dm.Item(kHorizontalBar).bounds, corner = dm.Item(kScrollCorner).bounds,
                  frame = dm.Item(kStripAndWorkFrame).bounds;
    const IntRect view = f.Work().GetViewRect();
    const int32_t stripView = f.Strip().GetViewRect().Width();

    dm.Resize(dm.bounds.Width() + 100, dm.bounds.Height() + 50);
    EXPECT_EQ(dm.Item(kOK).bounds, ok.Offset(100, 0));
    EXPECT_EQ(dm.Item(kScrollCorner).bounds, corner.Offset(100, 50));
    EXPECT_EQ(dm.Item(kStatusLine).bounds,
              (IntRect{status.left, status.top + 50, status.right + 100, status.bottom + 50}));
    EXPECT_EQ(dm.Item(kHorizontalBar).bounds,
              (IntRect{bar.left, bar.top + 50, bar.right + 100, bar.bottom + 50}));
    EXPECT_EQ(dm.Item(kStrip).bounds, (IntRect{strip.left, strip.top, strip.right + 100, strip.bottom}));
    EXPECT_EQ(dm.Item(kWorkArea).bounds, (IntRect{work.left, work.top, work.right + 100, work.bottom + 50}));
    EXPECT_EQ(dm.Item(kStripAndWorkFrame).bounds,
              (IntRect{frame.left, frame.top, frame.right + 100, frame.bottom + 50}));
    // Resizing the items is not enough: the canvases keep view rectangles of their own, which have
    // to grow by the same amount.
    EXPECT_EQ(f.Work().GetViewRect(), (IntRect{0, 0, view.right + 100, view.bottom + 50}));
    EXPECT_EQ(f.Strip().GetViewRect().Width(), stripView + 100);

    dm.Resize(dm.bounds.Width() - 100, dm.bounds.Height() - 50);
    EXPECT_EQ(dm.Item(kOK).bounds, ok);
    EXPECT_EQ(dm.Item(kStatusLine).bounds, status);
    EXPECT_EQ(dm.Item(kWorkArea).bounds, work);
    EXPECT_EQ(dm.Item(kStripAndWorkFrame).bounds, frame);
    EXPECT_EQ(f.Work().GetViewRect(), view);
}

TEST(LayoutDialog, ScrollBarsSpanTheCompositionWithTwoPieces) {
    DialogFixture f({{500, 100}, {500, 100}});
    f.Place("a", {0, 40});
    EXPECT_FALSE(f.Enabled(kHorizontalBar)) << "below two pieces";
    f.Place("b", {500, 40});
    const IntRect c = f.Work().GetPiecesBounds();
    const int32_t w = f.dm.Item(kWorkArea).bounds.Width();
    const test::FakeItem& bar = f.dm.Item(kHorizontalBar);
    EXPECT_EQ(bar.enabled, c.Width() > w / 2);
    // The limits keep 80 pixels of the composition in view at either end. For one 1000 wide in a
    // work area 800 wide they are -920 and 720. The value runs against the left edge, so that
    // scrolling right moves the composition left: with its left edge at 0 the value is -920 + 720
    // = -200.
    EXPECT_EQ(bar.minimum, 80 - c.Width());
    EXPECT_EQ(bar.maximum, w - 80);
    EXPECT_EQ(bar.value, bar.minimum + bar.maximum - c.left);
}

TEST(LayoutDialog, CancelEndsTheRunAndResetModeResetsInstead) {
    {
        // With nothing placed and no Alt, the button simply closes the dialog.
        DialogFixture f;
        f.dm.UserChange(kCancel);
        EXPECT_EQ(f.dm.endItem, kCancel);
    }
    DialogFixture f;
    f.Place("a", {40, 40});
    f.dm.modifiers = vlDMModAlt;
    f.Refresh();
    f.dm.UserChange(kCancel);
    // In reset mode the same button must leave the dialog open and only empty the composition.
    EXPECT_FALSE(f.dm.endItem.has_value());
    EXPECT_EQ(f.Work().CountPieces(), 0);
    EXPECT_EQ(f.Strip().CountPieces(), 3) << "every thumbnail back in the strip";
}

TEST(LayoutDialog, CancelOrResetFollowsAltAsItIsAtTheClick) {
    static const struct {
        bool altAtRefresh;  // what the caption last showed
        bool altAtClick;
        bool resets;
    } kCases[] = {
        {false, false, false},
        {true, true, true},
        {true, false, false},  // Alt let go since the caption said Reset
        {false, true, true},
    };
    for (const auto& c : kCases) {
        DialogFixture f;
        f.Place("a", {40, 40});
        f.dm.modifiers = c.altAtRefresh ? vlDMModAlt : 0;
        // This refresh fixes the caption; the modifiers then change without another one. The
        // handler therefore has to read the key at the click and cannot rely on the mode the
        // caption was drawn from.
        f.Refresh();
        f.dm.modifiers = c.altAtClick ? vlDMModAlt : 0;
        f.dm.UserChange(kCancel);
        EXPECT_EQ(f.dm.endItem.has_value(), !c.resets) << c.altAtRefresh << c.altAtClick;
        EXPECT_EQ(f.Work().CountPieces(), c.resets ? 0 : 1) << c.altAtRefresh << c.altAtClick;
    }
}

TEST(LayoutDialog, APhotoJoiningTheCompositionBringsTheWholeOfItIntoView) {
    static const struct {
        const char* name;
        bool fromStrip;  // b dragged in from the strip, else a placed a moved
        bool brought;
    } kCases[] = {
        {"a photo dropped partly outside the view", true, true},
        {"a placed photo moved partly outside it", false, false},
    };
    for (const auto& c : kCases) {
        DialogFixture f;
        // The tracking state lives outside the fixture, so a drag from an earlier case or test
        // could otherwise carry over into this one.
        ResetCanvasTracking();
        const IntRect view = f.Work().GetViewRect();
        f.Place("a", {view.left + 10, 100});
        const IntPoint strip = f.dm.Item(kStrip).bounds.TopLeft();
        const IntPoint work = f.dm.Item(kWorkArea).bounds.TopLeft();
        // The press, and where it is let go: the photo's left edge 100 pixels
        // before the work area's right edge, in the pressed item's
        // coordinates; with a at the left edge, wider than the view.
        const IntPoint press = c.fromStrip ? f.Strip().GetPiece(0)->GetBounds().TopLeft() + IntPoint{1, 1}
                                           : IntPoint{view.left + 20, 110};
        // The item that was pressed receives the whole drag, even after the pointer has left it,
        // so all later points are sent to this same item.
        const int32_t item = c.fromStrip ? kStrip : kWorkArea;
        // Work area coordinates become strip coordinates by adding the distance between the two
        // items' corners; a drag within the work area needs no such shift.
        const IntPoint release = IntPoint{view.right - 100, 120} + (c.fromStrip ? work - strip : IntPoint{});
        f.dm.Track(item, vlDMActionButtonDown, press);
        const IntPoint way = release - press;
        // Four moves at a quarter of the way each, since a drag is followed through its moves. A
        // way of 400 pixels passes 100, 200, 300 and 400.
        for (int32_t step = 1; step <= 4; ++step)
            f.dm.Track(item, vlDMActionMoveButtonDown, press + IntPoint{way.x * step / 4, way.y * step / 4});
        f.dm.Track(item, vlDMActionButtonUp, release);
        EXPECT_EQ(f.Work().CountPieces(), c.fromStrip ? 2 : 1) << c.name;
        // Only a photo that joins the composition changes the view. Moving one already placed
        // leaves zoom and position alone, even when it ends up partly outside.
        EXPECT_EQ(view.Contains(f.Work().GetPiecesBounds()), c.brought) << c.name;
        EXPECT_EQ(f.Work().GetViewScale() < 1.0, c.brought) << c.name << ": zoomed out to fit";
        EXPECT_EQ(f.dm.Item(kZoomSlider).value, static_cast<int32_t>(f.Work().GetViewScale() * 1000))
            << c.name;
        // Taken after the view was fitted. If the history had stored the state before the fitting,
        // redo would return to the old zoom and this comparison would fail.
        const CanvasState shown(f.Work());
        f.Work().Undo();
        f.Work().Redo();
        EXPECT_TRUE(CanvasState(f.Work()).NearlyEqual(shown, 1e-9))
            << c.name << ": redo comes back to the view as shown";
    }
}

TEST(CompositionCommands, ResetCanBeUndoneAndLeavesNormalMode) {
    DialogFixture f;
    f.Place("a", {40, 40});
    f.Place("b", {300, 40});
    f.Work().SetMode(TCanvas::kModePerspective);
    // Puts the radio buttons on Perspective first, so that finding them on Normal afterwards shows
    // the reset changed them.
    UpdateModeRadios(f.Work());
    ResetComposition(f.globals);
    EXPECT_EQ(f.Work().CountPieces(), 0);
    EXPECT_EQ(f.Work().GetMode(), TCanvas::kModeNormal);
    EXPECT_EQ(f.dm.Item(kNormal).boolean, 1);
    EXPECT_EQ(f.dm.Item(kPerspective).boolean, 0);
    EXPECT_EQ(f.Strip().CountPieces(), 3);

    // Undo brings the pieces back to their old places in the work canvas, and the strip must give
    // up their thumbnails by itself, leaving one.
    ASSERT_TRUE(f.Work().Undo());
    ASSERT_EQ(f.Work().CountPieces(), 2);
    EXPECT_EQ(f.Work().FindPiece("a")->GetBounds().TopLeft(), (IntPoint{40, 40}));
    EXPECT_EQ(f.Strip().CountPieces(), 1) << "the strip follows the undo";
}

// Reset and its undo with the nth allocation failing: the pieces stay owned
// once each, whatever step failed (the run's release frees them all).
TEST(CompositionCommands, AFailedAllocationInResetOrUndoLosesNoPiece) {
    test::TestMemory& memory = test::TestMemory::Instance();
    // Places two of the three pieces, then resets and undoes with allocation failAt refused. Its
    // return value is the number of allocations requested, which the first call with 0 uses to set
    // the range.
    const auto resetAndUndo = [&](uint64_t failAt) {
        DialogFixture f;
        f.Place("a", {40, 40});
        f.Place("b", {300, 40});
        const uint64_t before = memory.Requests();
        const long code = test::CodeWithRefusal(failAt, [&] {
            ResetComposition(f.globals);
            f.Work().Undo();
        });
        if (code != 0) {
            EXPECT_EQ(code, kOutOfMemory);
        }
        // Wherever the failure struck, each piece is either placed or in the lightbox. A sum below
        // 3 would mean a lost piece, and one above it a piece held twice, which the release would
        // free twice.
        EXPECT_EQ(f.Work().CountPieces() + f.Work().CountLightbox(), 3) << "allocation " << failAt;
        return memory.Requests() - before;
    };
    const uint64_t requests = resetAndUndo(0);
    constexpr uint64_t kSamples = 40;
    for (uint64_t n = 1; n <= requests; n += std::max<uint64_t>(1, requests / kSamples)) resetAndUndo(n);
}

TEST(CompositionCommands, DefaultSaveNameIsTheRecentFilesLastComponent) {
    // Both kinds of slash separate components, whatever the platform. A name without one is taken
    // whole, and an empty recent path falls back to a default name.
    static const struct {
        const char* recent;
        const char* name;
    } kCases[] = {
        {"C:\\pano\\street.vlm", "street.vlm"},
        {"/home/me/pano/hill.vlm", "hill.vlm"},
        {"", "Untitled.vlm"},
        {"plain.vlm", "plain.vlm"},
    };
    for (const auto& c : kCases) {
        PluginGlobals globals{};
        std::strcpy(globals.recentCompositionFile, c.recent);
        EXPECT_STREQ(DefaultCompositionName(globals), c.name) << c.recent;
    }
}

// A folder of its own for files the commands write.
struct TempFolder {
    TempFolder() {
        // mkdtemp writes the folder's final name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vistaloom-ui-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() {
        // The overload with an error code does not report a failed removal by throwing, which
        // matters in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

TEST(CompositionCommands, SaveWritesTheChosenFileAndRemembersItOnlyOnSuccess) {
    DialogFixture f;
    f.Place("a", {40, 40});
    f.Place("b", {300, 40});
    TempFolder folder;
    std::strcpy(f.globals.recentCompositionFile, "C:\\pano\\street.vlm");
    const char16_t photos[] = u"/home/me/pano";
    // std::end of the array lies past its terminating zero, so the terminator is copied along with
    // the path.
    std::copy(std::begin(photos), std::end(photos), f.globals.folderPath);

    // The folder named here does not exist, so creating the file fails with the system's own
    // reason.
    f.dm.saveAnswer = folder.path + "/missing/x.vlm";
    f.dm.UserChange(kSaveComposition);
    ASSERT_EQ(f.dm.saveRequests.size(), 1u);
    EXPECT_EQ(f.dm.saveRequests[0].folder, "/home/me/pano") << "starts in the photos' folder";
    EXPECT_EQ(f.dm.saveRequests[0].defaultName, "street.vlm");
    EXPECT_EQ(f.dm.saveRequests[0].prompt, "Save composition as:");
    EXPECT_EQ(f.dm.saveRequests[0].types,
              (std::vector<std::string>{"Vistaloom Composition Files (*.vlm)", ".vlm"}));
    // The alert names the file and the system's reason.
    EXPECT_EQ(f.dm.messageAlerts,
              std::vector<std::string>{"Unable to create composition file. Error No such file or directory "
                                       "opening file " +
                                       *f.dm.saveAnswer});
    EXPECT_STREQ(f.globals.recentCompositionFile, "C:\\pano\\street.vlm") << "unchanged after a failure";

    // A path longer than the recent path can hold is refused, never cut.
    f.dm.saveAnswer = folder.path + "/" + std::string(300, 'x') + ".vlm";
    // The name alone has over 300 characters. It raises a second alert, and the remembered path
    // must again stay as it was.
    f.dm.UserChange(kSaveComposition);
    EXPECT_EQ(f.dm.messageAlerts.size(), 2u);
    EXPECT_STREQ(f.globals.recentCompositionFile, "C:\\pano\\street.vlm");
    // Emptied so that the check after the good save sees only alerts raised by that save.
    f.dm.messageAlerts.clear();

    const std::string target = folder.path + "/saved.vlm";
    f.dm.saveAnswer = target;
    f.dm.UserChange(kSaveComposition);
    EXPECT_STREQ(f.globals.recentCompositionFile, target.c_str());
    EXPECT_EQ(access(target.c_str(), R_OK), 0);
    EXPECT_TRUE(f.dm.messageAlerts.empty());

    // No answer stands for the user cancelling the file dialog. The name offered now comes from
    // the path remembered by the last successful save.
    f.dm.saveAnswer.reset();
    f.dm.UserChange(kSaveComposition);
    EXPECT_EQ(f.dm.saveRequests.back().defaultName, "saved.vlm");
    EXPECT_STREQ(f.globals.recentCompositionFile, target.c_str()) << "a cancelled save changes nothing";
}

TEST(CompositionCommands, APathWithALineBreakIsRefusedAtSaveNamingThePhoto) {
    DialogFixture f;
    f.Place("a", {40, 40});
    // Its folder's name holds a line feed: the PATH line would break in two.
    f.Work().GetPiece(0)->SetFullName(u"/photos/two\nlines/a");
    TempFolder folder;
    const std::string target = folder.path + "/saved.vlm";
    f.dm.saveAnswer = target;
    f.dm.UserChange(kSaveComposition);
    EXPECT_EQ(f.dm.messageAlerts,
              std::vector<std::string>{"Unable to create composition file. The path of photo a holds a line "
                                       "break, which a composition file cannot keep."});
    // The path is checked before the file is created, so the refusal leaves no empty or partial
    // file behind.
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "nothing is written";
}

TEST(CompositionCommands, ASaveWithoutMemoryIsNamedSoAndKeepsTheComposition) {
    DialogFixture f;
    f.Place("a", {40, 40});
    TempFolder folder;
    const std::string target = folder.path + "/saved.vlm";
    f.dm.saveAnswer = target;
    // The file's writer takes the first block the save asks for after the
    // dialog's own; refusing each in turn meets it.
    bool named = false;
    // Which allocation belongs to the writer is not fixed, so each is refused in turn until the
    // alert names the file. The bound of 64 ends the loop if that alert never comes.
    for (std::uint64_t nth = 1; nth < 64 && !named; ++nth) {
        f.dm.messageAlerts.clear();
        test::CodeWithRefusal(nth, [&] { f.dm.UserChange(kSaveComposition); });
        // A refusal before the writer ends the command as any failure does.
        const long code = test::CodeWithRefusal(0, [] { RethrowDialogFailure(); });
        named = f.dm.messageAlerts ==
                std::vector<std::string>{"Unable to create composition file. Error " +
                                         std::string(std::strerror(ENOMEM)) + " writing file " + target};
        // While the writer has not been hit, one of two things must hold: the refusal surfaced as
        // an out-of-memory failure, or the save went through and the file is there. Anything else
        // would be a failure nobody hears of.
        if (!named) {
            EXPECT_TRUE(code == kOutOfMemory || access(target.c_str(), R_OK) == 0) << nth;
        }
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(f.globals.canvas->CountPieces(), 1);
}

TEST(CompositionCommands, ADriveLetterOfTheChosenPathBecomesUpperCase) {
    DialogFixture f;
    f.Place("a", {40, 40});
    TempFolder folder;
    char previous[4096];
    // The working directory belongs to the whole process, so it is remembered here and restored at
    // the end, before the temporary folder is removed.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    // Here a relative name: the file lands in the folder under that name.
    f.dm.saveAnswer = "c:\\street.vlm";
    // On this system a backslash is an ordinary character, so the drive path names a file in the
    // current folder. Both the remembered path and the file on disk must carry the upper-case
    // letter.
    f.dm.UserChange(kSaveComposition);
    EXPECT_STREQ(f.globals.recentCompositionFile, "C:\\street.vlm");
    EXPECT_EQ(access("C:\\street.vlm", R_OK), 0);
    ASSERT_EQ(chdir(previous), 0);
}

TEST(CompositionCommands, ABrokenCompositionAlertsAndLeavesEveryImageInTheStrip) {
    TempFolder folder;
    const std::string broken = folder.path + "/broken.vlm";
    std::FILE* file = std::fopen(broken.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("this is no composition\n", file);
    std::fclose(file);

    // Not static, unlike the other tables: the paths and reasons contain the name of this run's
    // temporary folder.
    const struct {
        std::string path;
        std::string reason;  // in the status line
    } kCases[] = {
        {broken, "Error reading file " + broken + " on line 1: Bad keyword"},
        {folder.path + "/absent.vlm",
         "Error No such file or directory opening file " + folder.path + "/absent.vlm"},
    };
    for (const auto& c : kCases) {
        DialogFixture f;
        f.Place("a", {40, 40});
        LoadComposition(f.globals, c.path.c_str());
        ASSERT_EQ(f.dm.errorAlerts.size(), 1u) << c.path;
        // A search from the end limited to position 0 finds the text only at the very start, so
        // this checks how the alert begins and leaves the rest of it open.
        EXPECT_EQ(f.dm.errorAlerts[0].rfind("Unable to load composition.  The files in folder", 0), 0u);
        // The piece placed before the load goes back to the strip as well, so a failed load leaves
        // an empty composition and not the previous one.
        EXPECT_EQ(f.Work().CountPieces(), 0) << c.path;
        EXPECT_EQ(f.Strip().CountPieces(), 3) << c.path;
        EXPECT_EQ(f.dm.Item(kStatusLine).text, c.reason);
        // The start-up's refresh writes the tool's name; the reason comes back.
        f.dm.Item(kStatusLine).text = "Select Image Tool (A)";
        // The reason is kept after the load, so it can be shown again once another text has
        // replaced it in the status line.
        ShowCompositionProblem();
        EXPECT_EQ(f.dm.Item(kStatusLine).text, c.reason);
    }
}

TEST(CompositionCommands, ASavedCompositionLoadsBackInPlace) {
    TempFolder folder;
    const std::string path = folder.path + "/round.vlm";
    DialogFixture f;
    f.Place("a", {40, 40});
    // Placing the first and the third piece leaves the middle one out, so the load has to match
    // photos by name; taking them in order would place b instead of c.
    f.Place("c", {300, 60});
    f.dm.saveAnswer = path;
    f.dm.UserChange(kSaveComposition);
    ASSERT_TRUE(f.dm.messageAlerts.empty());
    const IntPoint a = f.Work().FindPiece("a")->GetBounds().TopLeft();
    const IntPoint c = f.Work().FindPiece("c")->GetBounds().TopLeft();

    // Clears the canvas so that the positions checked below can only come from the file.
    ResetComposition(f.globals);
    LoadComposition(f.globals, path.c_str());
    EXPECT_TRUE(f.dm.errorAlerts.empty());
    ASSERT_EQ(f.Work().CountPieces(), 2);
    // Compares the distance between the two pieces, here 260 across and 20 down, and not their
    // absolute positions, so the composition may land elsewhere in the view.
    EXPECT_EQ(f.Work().FindPiece("c")->GetBounds().TopLeft() - f.Work().FindPiece("a")->GetBounds().TopLeft(),
              c - a);
    ASSERT_EQ(f.Strip().CountPieces(), 1);
    EXPECT_STREQ(f.Strip().GetPiece(0)->GetName(), "b");
}

// The question appears only when the placed images differ from what was last saved. An empty
// composition and one just saved close at once, while a single move after saving is enough to be
// asked again.
TEST(LayoutDialog, CancellingPlacedWorkNotSavedAsksFirst) {
    TempFolder folder;
    enum class Close { kCancelButton, kWindow };
    static const struct {
        const char* name;
        bool place, save, moveAfterSaving;
        Close how;
        bool answer;  // to the question, when asked
        bool asked, ends;
    } kCases[] = {
        {"nothing placed", false, false, false, Close::kCancelButton, false, false, true},
        {"placed, not saved, kept", true, false, false, Close::kCancelButton, false, true, false},
        {"placed, not saved, discarded", true, false, false, Close::kCancelButton, true, true, true},
        {"window closed on placed work", true, false, false, Close::kWindow, false, true, false},
        {"placed and saved", true, true, false, Close::kCancelButton, false, false, true},
        {"moved after saving", true, true, true, Close::kWindow, true, true, true},
    };
    for (const auto& c : kCases) {
        DialogFixture f;
        // True stands for Discard, the answer that lets the dialog close; false keeps it open with
        // the work intact.
        f.dm.confirmAnswer = c.answer;
        if (c.place) {
            f.Place("a", {40, 40});
            f.Place("b", {300, 40});
        }
        if (c.save) {
            f.dm.saveAnswer = folder.path + "/saved.vlm";
            f.dm.UserChange(kSaveComposition);
        }
        // The piece is moved directly on the canvas, without any command, so the change has to be
        // found from the composition itself.
        if (c.moveAfterSaving) f.Work().FindPiece("b")->MoveBy({-20, 10});
        if (c.how == Close::kCancelButton)
            f.dm.UserChange(kCancel);
        else
            f.dm.RequestClose();
        EXPECT_EQ(f.dm.questions.size(), c.asked ? 1u : 0u) << c.name;
        if (!f.dm.questions.empty()) {
            EXPECT_EQ(f.dm.questions[0].text,
                      "Close without saving?  The arrangement of the placed images will be lost.");
            EXPECT_EQ(f.dm.questions[0].confirm, "Discard");
        }
        // Closing the window ends the run with the same item as the Cancel button, so a caller
        // need not tell the two apart.
        EXPECT_EQ(f.dm.endItem == std::optional<int32_t>(kCancel), c.ends) << c.name;
    }
}

}  // namespace
}  // namespace vl
