// The work-area canvas of the layout dialog: a canvas with the tools
// (ToolCanvas) that knows its dialog item and shows its picture through the
// host's pixel display, and that moves pieces between its placed list and its
// lightbox list (for the work area: the pieces shown in the strip) by name.
// It also keeps the undo and redo history and the arrangements cached for the
// switch into perspective mode.
//
// A UICanvas works without a dialog: while no dialog is open (the globals
// hold no work-area item, or there are no globals) every display call does
// nothing, so the model can be driven and tested on its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "VLDialogSuites.h"
#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "model/HostPhotoPixels.h"
#include "ui/DialogItem.h"
#include "ui/LayoutItems.h"
#include "ui/PlacementReport.h"
#include "ui/ToolCanvas.h"

namespace vl {

class CanvasHistory;
class CanvasState;
class Lightbox;
class MXPiece;
class TPairMatches;
class TPiece;
struct CompositionAdjustment;
struct PluginGlobals;
struct UIDisplay;

class UICanvas : public ToolCanvas {
public:
    // Dialog items of the three canvases.
    static constexpr int32_t kWorkAreaItem = layout_item::kWorkArea;
    static constexpr int32_t kStripItem = layout_item::kStrip;
    static constexpr int32_t kNavigatorItem = layout_item::kNavigator;

    // A canvas of that size shown in dialog item itemId; globals may be null
    // (no dialog, no display).
    UICanvas(int32_t width, int32_t height, PluginGlobals* globals, int32_t itemId = kWorkAreaItem);
    ~UICanvas() override;

    // While a batch is open the canvas's renders only collect their areas
    // and its change notices wait: when the outermost batch finishes, the
    // collected area is rendered once and one notice goes out (a recorded
    // change is then one history state). Many pieces placed or returned one
    // after the other then feather every overlapping pair once, not once a
    // piece. A batch left by an exception drops what waited; the callers
    // redraw the view after a failure.
    class Batch {
    public:
        explicit Batch(UICanvas& canvas);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Renders and notifies what waited (when this is the outermost batch).
        void Finish();

    private:
        UICanvas& canvas_;
        bool open_ = true;
    };

    // Renders at once, or collects the area while a batch is open.
    void Render(const IntRect& area, bool show, TProgressIndicator* progress = nullptr) override;

    // Reallocates the picture, resizes the display description (and the dim
    // overlay), then reports the composition changed.
    void SetViewRect(const IntRect& rect) override;
    // Displays the source part of the picture at target in the item.
    void Show(const IntRect& source, const IntRect& target) override;
    // Zoom: also scales the lightbox pieces, keeps the composition in view,
    // redraws the view and reports the change.
    void SetViewScale(double scale) override;

    // Updates navigator and scroll bars while the dialog is open.
    void CompositionChanged() override;
    // CompositionChanged, then a history state is recorded.
    void PiecesChanged() override;
    // Stores rect as the update rectangle and has the item redrawn at once.
    void SetDisplayRect(const IntRect& rect) override;
    bool IsControlDown() const override;
    bool IsShiftDown() const override;
    bool IsAltDown() const override;
    bool IsDoubleClick() const override { return doubleClick_; }
    void ClearDoubleClick() override { doubleClick_ = false; }
    void SetDoubleClick() { doubleClick_ = true; }
    // Copies rect of the picture (clipped to the view, minus the item's
    // one-pixel frame on the sides it touches) to the screen; then the whole
    // view is the update rectangle again.
    void Refresh(const IntRect& rect) override;

    // Outlines drawn over the picture: the selection (no drag in progress).
    virtual void DrawOverlay();
    // The piece picked at point while Alt is held gets an outline.
    void HighlightAt(IntPoint point);
    void DrawHighlight();
    void ClearHighlight();
    int32_t GetHighlighted() const { return highlighted_; }

    // Zooms out in steps of 1/8 until an average piece fits a third of the
    // view; never zooms in.
    void FitZoom();
    // When the placed pieces do not all lie inside the view: zooms out in
    // steps of 1/8 until they fit it (or to the least zoom) and centres
    // them; never zooms in. A composition in view is left where it is.
    void BringCompositionIntoView();
    // Every placed piece back to its initial geometry and into the lightbox
    // list; zoom 1.0; the whole view redrawn.
    void ResetPieces();

    // Transfers between strip and work area (the strip overrides these).
    virtual void DropFromStrip(IntPoint point, UICanvas& other);
    // Places the strip's selected piece by matching (the first one in the
    // middle of the view); a failed match leaves it in the strip. Either way
    // the placement report says what happened; a cancel ends it quietly,
    // the report empty.
    void AutoPlaceFromStrip(Lightbox& strip);
    // Refines every placed piece together from the matches of all
    // overlapping pairs (AdjustComposition); returns what it came to, for
    // the caller to record and report. A cancel changes nothing.
    CompositionAdjustment AdjustPlacements();
    // What the last placement from the strip came to, until the next press.
    PlacementReport& Report() { return report_; }
    const PlacementReport& Report() const { return report_; }
    // Ends the drag and returns the selected piece to the lightbox list.
    virtual void ReturnSelected();

    // The dialog manager's drawer during a draw callback, else null.
    void SetDrawer(VLDMDrawerRef drawer) { drawer_ = drawer; }
    IntRect GetUpdateRect() const { return updateRect_; }

    // Mode switch with the cached perspective and normal arrangements; with
    // fewer than two placed pieces only the mode changes. A correction that
    // corrects nothing leaves the composition and the mode as they were;
    // leaving perspective with nothing changed since it was entered brings
    // back the arrangement it was entered from.
    void ChangeMode(int32_t mode);
    // At the end of the initial arrangement: in perspective mode and without
    // a composition file, keeps the perspective arrangement and its flat
    // counterpart (for the first switch back to Perspective), then stays in
    // perspective on the kept arrangement when it has a vanishing-point
    // piece, else leaves perspective.
    void KeepStartArrangement();

    // The arrangement as it was opened or last saved, against which a close
    // asks whether placed work would be lost.
    void KeepArrangementAsSaved();
    // Pieces are placed and their arrangement differs from the one kept
    // (position and zoom of the view do not count).
    bool HasUnsavedArrangement() const;

    // Composition file of this canvas, with the run's image scale.
    void WriteComposition(const char* path);
    void ReadComposition(const char* path);
    // Places the pieces where the host's records put them.
    void PlacePiecesFromRecords(MXPiece* records, int32_t count);

    // The lightbox list (TCanvas). Names are compared byte for byte; the
    // first match wins.
    //
    // The placed piece of that name goes to the end of the lightbox list
    // (leaving the selection if it was selected); PiecesChanged.
    void ReturnToLightbox(const char* name);
    // The lightbox piece of that name is inserted on the canvas.
    void TakeFromLightbox(const char* name);
    // Clears the selection and returns every placed piece, first to last.
    void ReturnAll();
    // Pieces this canvas has placed but other holds in its lightbox list are
    // returned; pieces other has placed but this holds are taken.
    virtual void SyncWith(UICanvas& other);

    // Dimming: a white veil at half opacity over the picture; a dimmed
    // canvas ignores the pointer.
    void SetDimmed(bool on);
    bool IsDimmed() const;

    // Whether a dialog is open to show this canvas in.
    bool HasDialog() const;
    // The item of that id in the open dialog, and this canvas's own item
    // (null items while no dialog is open).
    DialogItem GetDialogItem(int32_t id) const;
    DialogItem GetItem() const { return GetDialogItem(itemId_); }

    // History: a CanvasState after every recorded change.
    void SetHistoryEnabled(bool on) { historyEnabled_ = on; }
    bool IsHistoryEnabled() const { return historyEnabled_; }
    // Records a state when history is enabled.
    void RecordHistory();
    bool CanUndo() const;
    bool CanRedo() const;
    // Each returns whether it acted.
    bool Undo();
    bool Redo();

    // The run's photos through the host, while there is a run.
    const FullSizePixels* PhotoPixels() const override;

    // Restores the canvas from a snapshot: both lists rebuilt from it,
    // selection, mode and the snapshot's zoom, then back to the zoom in
    // effect before; strip and navigator follow.
    void ApplyState(const CanvasState& state);

    // Brings strip and navigator in line after the work area changed and
    // redraws strip and work area.
    void RefreshStripAndNavigator();

protected:
    // The pieces of both lists scaled by factor about the placed pieces'
    // centre (the lightbox pieces by the same factor), without redraw.
    void ScaleAllPieces(double from, double to);
    // Outlines piece: cyan for the vanishing point in perspective mode, red
    // otherwise.
    void DrawOutline(const TPiece& piece);
    // Frames the closed polygon through the piece's rounded corners.
    enum class OutlineColour { Red, Cyan };
    void FramePolygon(const IntPoint (&corners)[4], OutlineColour colour) const;

    bool doubleClick_ = false;
    int32_t highlighted_ = -1;
    IntRect updateRect_;
    PluginGlobals* globals_;

private:
    // The placed piece goes to the end of the lightbox list; PiecesChanged.
    void ReturnPiece(TPiece& piece);
    // Perspective was just entered from before: both arrangements are kept.
    void KeepEntered(const CanvasState& before);
    // Back to normal mode from perspective.
    void LeaveForNormal();
    // What an open batch holds back, in the order the notices include
    // each other (PiecesChanged includes CompositionChanged).
    enum class HeldNotice { kNone, kComposition, kPieces };
    void HoldNotice(HeldNotice notice) { heldNotice_ = std::max(heldNotice_, notice); }
    void DropHeld();

    int32_t itemId_;
    bool historyEnabled_ = false;
    HostPtr<CanvasHistory> history_;
    HostPtr<CanvasState> perspectiveState_;
    HostPtr<CanvasState> normalState_;
    HostPtr<CanvasState> savedState_;
    // The arrangement perspective was last entered from, and the one
    // entering made.
    HostPtr<CanvasState> enteredFrom_;
    HostPtr<CanvasState> entered_;
    std::optional<HostPhotoPixels> photoPixels_;
    HostPtr<UIDisplay> display_;
    VLDMDrawerRef drawer_ = nullptr;
    int32_t batchDepth_ = 0;
    IntRect heldArea_;
    bool heldShow_ = false;
    HeldNotice heldNotice_ = HeldNotice::kNone;
    PlacementReport report_;
    // The pairs measured for the adjustment, kept while their sources are.
    HostPtr<TPairMatches> pairMatches_;
};

}  // namespace vl
