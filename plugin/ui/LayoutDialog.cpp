/*
 * Runs the modal layout dialog from opening to its result. RunLayoutDialog opens the session and
 * waits in the host's modal loop; InitLayoutDialog builds the controls while the dialog is hidden
 * and starts a timer. When it fires, StartComposition reads the photos, and BeginComposition fills
 * the strip and navigator, shows the dialog and arranges the pieces. From then on OnDialogNotify
 * deals with closing and resizing. All steps share the PluginGlobals passed as the dialog's user
 * data, which hold the canvases, the work-area item and the size of the last layout.
 */
#include "ui/LayoutDialog.h"

#include "VLResources.h"
#include "base/PluginGlobals.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "base/THostContext.h"
#include "model/MXChannelPort.h"
#include "model/TPiece.h"
#include "ui/CanvasItems.h"
#include "ui/CanvasTracking.h"
#include "ui/CompositionCommands.h"
#include "ui/DialogCallbacks.h"
#include "ui/DialogContext.h"
#include "ui/DialogControls.h"
#include "ui/LayoutItems.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/PixelDisplay.h"
#include "ui/RunCanvases.h"
#include "ui/ScrollControls.h"
#include "ui/ToolTable.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

using namespace layout_item;

constexpr char kDialogName[] = "Vistaloom";
constexpr char kPluginNameKey[] = "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/PluginName=Vistaloom";
// Short, because the timer only has to fire once the dialog's initialisation has returned.
constexpr int32_t kStartTimerMs = 1;
// The user may shrink the dialog a little below its template size.
constexpr int32_t kMinimumWidthSlack = 6;
constexpr int32_t kMinimumHeightSlack = 25;
// Snap to Image moves into the place of the hidden composition settings.
constexpr int32_t kSnapMoveUp = 100;
// "PNGI" pictures of the picture push buttons: normal and pressed.
struct ButtonPictures {
    int32_t normal;
    int32_t selected;
};
constexpr ButtonPictures kZoomInPictures{168, 170};
constexpr ButtonPictures kZoomOutPictures{167, 169};
constexpr ButtonPictures kStripLeftPictures{172, 174};
constexpr ButtonPictures kStripRightPictures{173, 175};
constexpr int32_t kStatusFrameMargin = 2;
constexpr int32_t kBlockFrameMargin = 7;

// Items that keep their place relative to the dialog's right edge, bottom
// edge, and those that widen with it.
constexpr int32_t kMovedRight[] = {
    kOK,          kCancel,      kScrollCorner,     kStripRight,  kSettingsGroup, kNavigatorGroup,   kNormal,
    kSnapToImage, kPerspective, kCompositionGroup, kVerticalBar, kCylindrical,   kAdvancedBlending, kPreview,
    kZoomOut,     kZoomIn,      kZoomSlider,       kNavigator,   kKeepAsLayers,  kSaveComposition};
// Items may be in several lists: kScrollCorner is in kMovedRight too and so follows the bottom
// right corner, while the status line, its frame and the horizontal bar move down here and widen
// below.
constexpr int32_t kMovedDown[] = {kStatusLine, kStatusFrame, kHorizontalBar, kScrollCorner};
constexpr int32_t kWidened[] = {kStatusLine, kStatusFrame, kStrip, kHorizontalBar};
// Hidden, not destroyed: these ids are also in kMovedRight, and LayoutOnResize still looks them up
// and moves them.
constexpr int32_t kHiddenForGood[] = {kAdvancedBlending, kKeepAsLayers, kCylindrical, kPreview,
                                      kCompositionGroup};

// The user data is the address that RunLayoutDialog gave to RunModal, so the reference holds for
// the whole modal run. A dialog without it is reported as a parameter error.
PluginGlobals& GlobalsOf(VLDMDialogRef dialog) {
    void* userData = nullptr;
    CheckHost(Dlg().dialog->GetUserData(dialog, &userData));
    if (userData == nullptr) throw THostError(vlParamErr);
    return *static_cast<PluginGlobals*>(userData);
}

VLDMPluginRef PluginOf(VLDMDialogRef dialog) {
    VLDMPluginRef plugin = nullptr;
    CheckHost(Dlg().dialog->GetPluginRef(dialog, &plugin));
    return plugin;
}

IntRect DialogBounds(VLDMDialogRef dialog) {
    VLHostRect bounds{};
    CheckHost(Dlg().dialog->GetBounds(dialog, &bounds));
    return FromHost(bounds);
}

// The replacement comes first because it may create a new item, and settings made on the old one
// would be lost. Handles taken for this id earlier may be invalid afterwards.
DialogItem MakePictureButton(VLDMDialogRef dialog, int32_t id, const char* typeName, ButtonPictures pictures,
                             VLDMItemNotifyProc notify) {
    const DialogItem button = ReplaceItem(ItemOf(dialog, id), typeName);
    button.SetNotify(notify);
    button.SetPictures(PluginOf(dialog), pictures.normal, pictures.selected);
    button.SetDisplayOption(vlDMDisplayVariant);
    return button;
}

void MakeScrollbar(VLDMDialogRef dialog, int32_t id) {
    const DialogItem bar = ReplaceItem(ItemOf(dialog, id), kVLDMScrollbarType);
    bar.SetTrack(TrackScrollbar);
    bar.SetNotify(OnScrollbarChanged);
    bar.SetActionMask(vlDMScrollbarActionMask);
}

// Creates an item that the dialog did not have before, unlike MakeGroupFrame, which converts an
// existing one.
void MakeFrame(VLDMDialogRef dialog, int32_t id, const IntRect& bounds, int32_t style) {
    CreateItem(dialog, kVLDMFrameType, id, bounds).SetFrameStyle(style);
}

void MakeGroupFrame(VLDMDialogRef dialog, int32_t id) {
    // ReplaceItem carries the text over, and the frame shows it as its caption.
    const DialogItem group = ReplaceItem(ItemOf(dialog, id), kVLDMFrameType);
    group.SetFrameStyle(vlDMFrameCaptioned);
    group.SetFont(vlDMFontSmall);
}

void MakeToolButtons(VLDMDialogRef dialog) {
    // The buttons come from the same table that ClassifyKey searches, so a new row brings both a
    // button and its key, provided that the dialog has an item with the row's radioItem id.
    for (const ToolRow& row : kToolTable) {
        const DialogItem button = MakePictureButton(dialog, row.radioItem, kVLDMPictureRadioButtonType,
                                                    {row.picture, row.selectedPicture}, OnToolButtonNotify);
        button.SetToolTip(Localize(row.toolTip));
        button.SetActionMask(vlDMToolButtonActionMask);
        button.Invalidate();
    }
    // Done after the loop, since replacing an item does not keep its on state.
    ItemOf(dialog, kSelectTool).SetBoolean(true);
}

void MakeZoomControls(VLDMDialogRef dialog) {
    // Starts disabled because the slider starts at its maximum, 1000 thousandths or zoom 1.0,
    // where there is no step further in.
    MakePictureButton(dialog, kZoomIn, kVLDMPicturePushButtonType, kZoomInPictures, OnZoomButton)
        .Enable(false);
    MakePictureButton(dialog, kZoomOut, kVLDMPicturePushButtonType, kZoomOutPictures, OnZoomButton);
    const DialogItem slider = ReplaceItem(ItemOf(dialog, kZoomSlider), kVLDMSliderType);
    // The range is set before the value, so that 1000 is already allowed when it arrives.
    slider.SetRange(kZoomSliderMin, kZoomSliderMax);
    slider.SetInteger(kZoomSliderMax);
    // The slider reports to the same handler as the two zoom buttons.
    slider.SetNotify(OnZoomButton);
    slider.SetTrack(TrackZoomSlider);
}

// The strip and the navigator for the pieces of the work canvas, every
// piece in the strip.
void BuildStripAndNavigator(PluginGlobals& globals, VLDMDialogRef dialog) {
    UICanvas& work = *globals.canvas;
    // Each pointer is cleared right after its delete: if a constructor below throws, globals must
    // not keep an address that would be deleted again.
    delete globals.lightbox;
    globals.lightbox = nullptr;
    delete globals.navigator;
    globals.navigator = nullptr;

    const IntRect stripRect = ItemOf(dialog, kStrip).LocalRect();
    globals.lightbox = new Lightbox(stripRect.Width(), stripRect.Height(), &globals);
    globals.lightbox->SetScrollButtons(kStripLeft, kStripRight);
    // Thumbnails are added in the order of the canvas's pieces.
    for (int32_t i = 0; i < work.CountPieces(); ++i) globals.lightbox->AddThumbnail(*work.GetPiece(i));
    // The navigator makes its copies of the work canvas's pieces itself.
    const IntRect navigatorRect = ItemOf(dialog, kNavigator).LocalRect();
    globals.navigator = new Navigator(navigatorRect.Width(), navigatorRect.Height(), &globals, work);
    UICanvas::Batch batch(work);
    // Runs only now that both the strip and the navigator exist, as the refresh after it needs
    // them.
    work.ReturnAll();
    work.RefreshStripAndNavigator();
    batch.Finish();
}

void ReadPieces(PluginGlobals& globals, VLDMDialogRef dialog) {
    const THostContext& host = THostContext::Get();
    const VLFilterRecord& filter = host.Filter();
    // Without a document there are no channels to read from.
    if (filter.document == nullptr) throw THostError(vlParamErr);
    const MXChannelPort port(*filter.document, host.ChannelPorts());
    // The work canvas gets the size of its dialog item, so InitLayoutDialog must have prepared
    // that item before.
    const IntRect workRect = ItemOf(dialog, kWorkArea).LocalRect();
    BuildCanvasFromRecords(globals, port, workRect.Width(), workRect.Height());
}

void ShowOnScreen(VLDMDialogRef dialog) {
    VLHostRect screen{};
    CheckHost(Dlg().basic->GetScreenBounds(&screen));
    // The bounds are set while the dialog is still hidden, so it first appears at full screen
    // size. The controls follow through OnDialogNotify and LayoutOnResize.
    CheckHost(Dlg().dialog->SetBounds(dialog, &screen));
    CheckHost(Dlg().dialog->Show(dialog, true));
}

// Clears the open-dialog state however the modal run ends.
class OpenDialogScope {
public:
    explicit OpenDialogScope(PluginGlobals& globals) : globals_(globals) {
        const THostContext& host = THostContext::Get();
        DialogSession session;
        session.globals = &globals;
        // Given by position, so the order must match the members of DialogSuites.
        session.suites = {&host.DMBasic(),   &host.DMDialog(), &host.DMItem(), &host.DMNotifier(),
                          &host.DMTracker(), &host.DMDrawer(), &host.DMIcon()};
        session.display = HostDisplayPixels;
        SetOpenSession(&session);
    }
    ~OpenDialogScope() {
        // The item handle is useless once the modal run is over; with null, WorkAreaItem gives a
        // null item again.
        globals_.workAreaItem = nullptr;
        SetOpenDialogGlobals(nullptr);
        SetOpenSession(nullptr);
    }
    // A copy's destructor would clear the shared state while the dialog is still open.
    OpenDialogScope(const OpenDialogScope&) = delete;
    OpenDialogScope& operator=(const OpenDialogScope&) = delete;

private:
    PluginGlobals& globals_;
};

}  // namespace

bool RunLayoutDialog(PluginGlobals& globals) {
    int32_t endItem = 0;
    {
        // Opened before RunModal because Dlg() needs the session's suites, and closed by the
        // block's end before the result is judged.
        OpenDialogScope open(globals);
        const VLErr result =
            Dlg().dialog->RunModal(globals.pluginRef, kDialogName, vlLayoutDialogTemplateNumber,
                                   vlDMStyleResizableModal, InitLayoutDialog, &globals, &endItem);
        // A failure kept from a callback is thrown ahead of the host's own result, as it is closer
        // to the cause.
        RethrowDialogFailure();
        CheckHost(result);
    }
    // OK with no piece placed counts as a cancelled run. On true the canvases stay alive for the
    // caller; otherwise ReleaseRun gives them up.
    if (endItem == kOK && globals.canvas != nullptr && globals.canvas->CountPieces() >= 1) return true;
    ReleaseRun(globals);
    return false;
}

void InitLayoutDialog(VLDMDialogRef dialog) {
    GuardDialog(dialog, [&] {
        PluginGlobals& globals = GlobalsOf(dialog);
        // Keeps the dialog out of sight while its items are replaced and moved; ShowOnScreen shows
        // it later.
        CheckHost(Dlg().dialog->Show(dialog, false));
        ResetCanvasTracking();

        const DialogItem workArea = MakeCanvasItem(dialog, kWorkArea);
        MakeCanvasItem(dialog, kStrip);
        MakeCanvasItem(dialog, kNavigator);
        // The handle is taken from MakeCanvasItem's result, since an earlier handle for this id
        // might no longer be valid.
        globals.workAreaItem = workArea.Ref();
        SetSessionWorkArea(workArea);

        MakePictureButton(dialog, kStripLeft, kVLDMPicturePushButtonType, kStripLeftPictures,
                          OnStripScrollButton);
        MakePictureButton(dialog, kStripRight, kVLDMPicturePushButtonType, kStripRightPictures,
                          OnStripScrollButton);
        MakeScrollbar(dialog, kHorizontalBar);
        MakeScrollbar(dialog, kVerticalBar);

        const IntRect bounds = DialogBounds(dialog);
        // The size that the present item positions belong to. LayoutOnResize measures every later
        // change from it, so it is stored before the notify procedure is installed.
        globals.dialogLayoutWidth = bounds.Width();
        globals.dialogLayoutHeight = bounds.Height();
        // A template of 800 by 600 may shrink to 794 by 575.
        CheckHost(Dlg().dialog->SetMinimumSize(dialog, bounds.Width() - kMinimumWidthSlack,
                                               bounds.Height() - kMinimumHeightSlack));

        CheckHost(Dlg().dialog->SetNotifyProc(dialog, OnDialogNotify));
        CheckHost(Dlg().dialog->SetActionMask(dialog, vlDMDialogActionMask));
        CheckHost(Dlg().dialog->SetTrackProc(dialog, OnDialogKey));
        workArea.Activate();

        MakeToolButtons(dialog);
        for (const int32_t id : {kSnapToImage, kPerspective, kNormal}) {
            const DialogItem option = ItemOf(dialog, id);
            option.SetFont(vlDMFontSmall);
            option.SetNotify(OnOptionChanged);
        }
        for (const int32_t id : kHiddenForGood) ItemOf(dialog, id).Show(false);
        const DialogItem snap = ItemOf(dialog, kSnapToImage);
        // Relative to the present place, so running it twice would move the option up by 200.
        snap.MoveTo(snap.Bounds().TopLeft() - IntPoint{0, kSnapMoveUp});

        MakeZoomControls(dialog);
        ItemOf(dialog, kCancel).SetNotify(OnCommandButton);
        ItemOf(dialog, kSaveComposition).SetNotify(OnCommandButton);

        const DialogItem status = ItemOf(dialog, kStatusLine);
        // A negative inset grows the rectangle, here by 2 pixels on each side, so the frame lies
        // around the text.
        MakeFrame(dialog, kStatusFrame, status.Bounds().Inset(-kStatusFrameMargin, -kStatusFrameMargin),
                  vlDMFrameSunken);
        const IntRect stripLeft = ItemOf(dialog, kStripLeft).Bounds();
        const IntRect corner = ItemOf(dialog, kScrollCorner).Bounds();
        // Spans from the top left of the left strip button to the bottom right of the scroll
        // corner, so one frame encloses the strip, the work area and the scrollbars.
        const IntRect block{stripLeft.left, stripLeft.top, corner.right, corner.bottom};
        MakeFrame(dialog, kStripAndWorkFrame, block.Inset(-kBlockFrameMargin, -kBlockFrameMargin),
                  vlDMFrameEtched);
        MakeGroupFrame(dialog, kSettingsGroup);
        MakeGroupFrame(dialog, kNavigatorGroup);

        status.SetFont(vlDMFontSmall);
        status.SetJustification(vlDMJustifyCenter);
        status.SetDisplayOption(vlDMDisplayVariant);

        VLDMTimerRef timer = nullptr;
        // The photos are read from a timer and not here, because a cancelled arrangement calls
        // EndModal, which needs the modal run to be under way.
        CheckHost(Dlg().dialog->CreateTimer(dialog, kStartTimerMs, StartComposition, &timer));
        // The status line reaches the dialog once the dialog pointer is set.
        SetOpenDialogGlobals(&globals);
        // The name is passed as an argument, so a percent sign in a translation is not taken for a
        // format directive.
        ShowStatus("%s", Localize(kPluginNameKey));
        ItemOf(dialog, kSaveComposition).SetFont(vlDMFontSmall);
    });
}

void StartComposition(VLDMDialogRef dialog, VLDMTimerRef timer) {
    GuardDialog(dialog, [&] {
        // Cancelled before anything else, even before work that can throw, or the timer could fire
        // again and build the pieces twice.
        CheckHost(Dlg().dialog->CancelTimer(dialog, timer));
        PluginGlobals& globals = GlobalsOf(dialog);
        // Must come before BeginComposition, which uses globals.canvas without testing it.
        ReadPieces(globals, dialog);
        BeginComposition(globals, dialog);
    });
}

void BeginComposition(PluginGlobals& globals, VLDMDialogRef dialog) {
    BuildStripAndNavigator(globals, dialog);
    // Shown before the arrangement, so the user can watch it and cancel it.
    ShowOnScreen(dialog);

    UICanvas& work = *globals.canvas;
    try {
        ArrangeInitially(globals);
    } catch (const TCancelException&) {
        // The user's cancel ends the dialog as if Cancel had been pressed, and RunLayoutDialog
        // then returns false. The statements after the catch still run, with the pieces as they
        // stand.
        CheckHost(Dlg().dialog->EndModal(dialog, kCancel));
    }
    // After the arrangement, because the zoom that fits depends on where the pieces ended up.
    work.FitZoom();
    ItemOf(dialog, kSnapToImage).SetBoolean(work.IsSnapOn());
    UpdateModeRadios(work);
    if (work.CountPieces() == 0) {
        const IntRect view = work.GetViewRect();
        ItemOf(dialog, kWorkArea).Invalidate(&view);
    }
    RefreshControls(ItemOf(dialog, kOK), true);
    // Comes after RefreshControls, which writes the status line itself.
    ShowCompositionProblem();
}

void OnDialogNotify(VLDMDialogRef dialog, VLDMNotifierRef notifier) {
    GuardDialog(dialog, [&] {
        // Closing the window or an Escape nothing else took is Cancel.
        if (NotifierIs(notifier, kVLDMCloseRequestNotifier)) {
            // The default handling is skipped, so the dialog stays open if the user decides to
            // keep the arrangement.
            CancelDialog(dialog);
            return;
        }
        CheckHost(Dlg().dialog->DefaultNotify(dialog, notifier));
        if (!NotifierIs(notifier, kVLDMBoundsChangedNotifier)) return;
        VLDMItemRef item = nullptr;
        CheckHost(Dlg().notifier->GetItem(notifier, &item));
        // Only the dialog's own frame starts a new layout. A bounds change of a single item must
        // not, as LayoutOnResize moves and resizes items itself.
        if (item != nullptr && DialogItem(item).Id() == vlDMDialogFrameItem) LayoutOnResize(dialog);
    });
}

void LayoutOnResize(VLDMDialogRef dialog) {
    PluginGlobals& globals = GlobalsOf(dialog);
    const IntRect bounds = DialogBounds(dialog);
    // The change since the last layout, not since the template: from 800 by 600 to 900 by 650 it
    // is {100, 50}. Shrinking gives negative values, which the same additions handle.
    const IntPoint d{bounds.Width() - globals.dialogLayoutWidth,
                     bounds.Height() - globals.dialogLayoutHeight};
    if (d == IntPoint{}) return;

    for (const int32_t id : kMovedRight) {
        const DialogItem item = ItemOf(dialog, id);
        item.MoveTo(item.Bounds().TopLeft() + IntPoint{d.x, 0});
    }
    for (const int32_t id : kMovedDown) {
        const DialogItem item = ItemOf(dialog, id);
        item.MoveTo(item.Bounds().TopLeft() + IntPoint{0, d.y});
    }
    // Moves the right and bottom edges only; the top left corner stays.
    const auto grow = [&](int32_t id, IntPoint by) {
        const DialogItem item = ItemOf(dialog, id);
        IntRect r = item.Bounds();
        r.right += by.x;
        r.bottom += by.y;
        item.SetBounds(r);
    };
    for (const int32_t id : kWidened) grow(id, {d.x, 0});
    // There is no strip before BuildStripAndNavigator has run, and the dialog can be resized
    // earlier.
    if (Lightbox* strip = globals.lightbox) {
        IntRect view = strip->GetViewRect();
        // The view widens by the same amount as the kStrip item, so canvas and item stay equal in
        // width.
        view.right += d.x;
        strip->SetViewRect(view);
        strip->RedrawRect(strip->GetViewRect());
        strip->UpdateScrollButtons();
    }
    grow(kWorkArea, d);
    grow(kVerticalBar, {0, d.y});
    // The frame's old outline is erased before it moves.
    ItemOf(dialog, kStripAndWorkFrame).Invalidate();
    grow(kStripAndWorkFrame, d);

    if (UICanvas* work = globals.canvas) {
        IntRect view = work->GetViewRect();
        view.right += d.x;
        view.bottom += d.y;
        work->SetViewRect(view);
        if (work->CountPieces() > 0) {
            // Starts as no movement. ClampViewOffset gets it by reference and may change it to the
            // shift that the new view size calls for, which MovePieces then applies.
            IntPoint offset;
            work->ClampViewOffset(offset);
            work->MovePieces(offset);
        }
        work->RedrawRect(work->GetViewRect());
        work->CompositionChanged();
    }
    // Stored last, as the base for the next change. If 800 were kept after a change to 900, a
    // further step to 950 would move the items by 150 instead of 50.
    globals.dialogLayoutWidth = bounds.Width();
    globals.dialogLayoutHeight = bounds.Height();
}

}  // namespace vl
