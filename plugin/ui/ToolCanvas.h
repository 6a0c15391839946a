// A canvas with the five tools of the layout dialog: pointer events are
// dispatched by the current tool to its press, drag and release handlers,
// which work in canvas coordinates and keep the drag's state here. A drag
// handler's failure is swallowed so the drag goes on (out of memory and
// cancel end it), a release swallows a piece distorted too much. The canvas
// renders with the composite rendering and places pieces with its matcher;
// the key state comes from the canvas classes of the dialog.
#pragma once

#include <cstdint>

#include "assembly/PlacementMatcher.h"
#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"
#include "model/TCanvas.h"

namespace vl {

class ToolCanvas : public TCanvas {
public:
    // Tools of the tool table, in its row order.
    static constexpr int32_t kToolSelect = 0;
    static constexpr int32_t kToolRotate = 1;
    static constexpr int32_t kToolMoveView = 2;
    static constexpr int32_t kToolVanishingPoint = 3;
    static constexpr int32_t kToolZoom = 4;

    using TCanvas::TCanvas;

    void Render(const IntRect& area, bool show, TProgressIndicator* progress = nullptr) override;

    // The matcher that places and snaps pieces on this canvas.
    const PieceMatcher& Matcher() const { return matcher_; }

    int32_t GetTool() const { return tool_; }
    void SetTool(int32_t tool) { tool_ = tool; }
    bool IsDragging() const { return dragging_; }
    void SetVisibleRect(const IntRect& rect) { visibleRect_ = rect; }
    // The selected piece's bounds clipped to the visible rectangle.
    IntRect GetSelectionRect() const;
    // Moves the selected piece by offset (select tool only).
    void MoveSelected(IntPoint offset);

    // Key state at the time of the event.
    virtual bool IsControlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
    virtual bool IsAltDown() const = 0;
    virtual bool IsDoubleClick() const = 0;
    virtual void ClearDoubleClick() = 0;

    // Pointer input and tools.
    void MouseDown(IntPoint point);
    void MouseMove(IntPoint point);
    void MouseUp(IntPoint point);
    virtual void BeginDrag(IntPoint point);
    virtual void Drag(IntPoint point);
    virtual void EndDrag(IntPoint point);
    virtual void BeginMoveView(IntPoint point);
    virtual void MoveView(IntPoint point);
    virtual void EndMoveView(IntPoint point);
    void BeginRotate(IntPoint point);
    void RotateDrag(IntPoint point);
    void EndRotate(IntPoint point);
    void SelectAt(IntPoint point);
    void ZoomAt(IntPoint point);
    // Selects the placed piece under point whose centre is nearest.
    void PickPieceAt(IntPoint point, bool redisplay);
    // Limits a move of the whole composition so that it stays in view.
    virtual void ClampViewOffset(IntPoint& offset);

    // While a piece is dragged: from the picture without it kept around the
    // pointer when it holds rect, else rendered (and kept when every pixel
    // renders on its own).
    void RenderWithoutSelected(const IntRect& rect) override;

protected:
    void Removed(const TPiece& piece) override { matcher_.Forget(piece); }

    bool dragging_ = false;
    IntRect visibleRect_ = kAllRect;
    IntPoint lastPoint_;
    IntPoint pressPoint_;

private:
    // The picture without the dragged piece over dragBackgroundArea_, rows
    // one after the other; any render of the canvas makes it stale.
    void KeepDragBackground(const IntRect& area);
    void ForgetDragBackground(bool release);

    HostVector<uint32_t> dragBackground_;
    IntRect dragBackgroundArea_;
    PlacementMatcher matcher_;
    int32_t tool_ = kToolSelect;
    double dragAngle_ = 0.0;
    int32_t axisLock_ = 0;
};

}  // namespace vl
