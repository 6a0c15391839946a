/*
 * Mirrors the work canvas at a reduced scale and turns a drag of the view frame into a scroll of
 * that canvas. Copies of all its pieces are made at construction and start in the lightbox list.
 * Update then syncs the lists, chooses the region to show, and derives offset_ and scale_, which
 * the copies, ViewFrame and EndDrag all share. A drag only gathers dragOffset_; the work area
 * moves when the drag ends.
 */
#include "ui/Navigator.h"

#include <algorithm>

#include "model/TPiece.h"
#include "ui/ReducedCopy.h"

namespace vl {

namespace {
// The frame lies this far inside the work area's view.
constexpr int32_t kFrameInset = 2;
// The navigator item's black border, one pixel wide.
constexpr int32_t kBorder = 1;
}  // namespace

Navigator::Navigator(int32_t width, int32_t height, PluginGlobals* globals, UICanvas& work)
    : UICanvas(width, height, globals, kNavigatorItem), work_(work) {
    for (int32_t i = 0; i < work.CountPieces(); ++i) AddCopy(*work.GetPiece(i));
    for (int32_t i = 0; i < work.CountLightbox(); ++i) AddCopy(*work.LightboxPiece(i));
}

void Navigator::AddCopy(const TPiece& piece) {
    HostPtr<TPiece> copy = MakeReducedCopy(piece, Height());
    lists_.AddToLightbox(std::move(copy));
}

void Navigator::RedrawRect(const IntRect& rect, TProgressIndicator* progress) {
    // A call from outside RedrawAll is dropped without an error, so a change made elsewhere shows
    // up only at the next full redraw.
    if (redrawAllowed_) UICanvas::RedrawRect(rect, progress);
}

void Navigator::RedrawAll() {
    redrawAllowed_ = true;
    try {
        RedrawRect(GetViewRect());
    } catch (...) {
        // Without this reset a failed redraw would leave the gate open for later piecemeal calls.
        redrawAllowed_ = false;
        throw;
    }
    redrawAllowed_ = false;
}

void Navigator::Update() {
    SyncWith(work_);
    const IntRect view = work_.GetViewRect();
    const IntRect bounds = work_.GetPiecesBounds();
    // Pieces that are smaller than the view both ways show the whole view; otherwise their bounds
    // fill the navigator. The empty check below also keeps the divisions from a zero size.
    shown_ = bounds.Width() < view.Width() && bounds.Height() < view.Height() ? view : bounds;
    if (shown_.IsEmpty()) shown_ = view;
    offset_ = -shown_.TopLeft();
    const double sx = static_cast<double>(Width()) / shown_.Width();
    const double sy = static_cast<double>(Height()) / shown_.Height();
    // The smaller ratio fits both directions. For a 200 by 100 navigator showing 1000 by 1000 from
    // (0, 0), the scale is 0.1 and offset_.x grows by 1000 - 500 = 500, so the region spans x 50
    // to 150. The offset is in work units and must be added before scaling.
    scale_ = std::min(sx, sy);
    // Centre the direction with room to spare.
    if (sx > sy)
        offset_.x += TruncateToInt(Width() / scale_ / 2 - shown_.Width() / 2.0);
    else
        offset_.y += TruncateToInt(Height() / scale_ / 2 - shown_.Height() / 2.0);
    const DoublePoint offset(offset_);
    for (int32_t i = 0; i < work_.CountPieces(); ++i) {
        const TPiece& original = *work_.GetPiece(i);
        TPiece* copy = FindPiece(original.GetName());
        if (copy == nullptr) continue;
        PieceState state = original.GetState();
        for (int k = 0; k < 4; ++k) state.corners[k] = (state.corners[k] + offset) * scale_;
        state.warpToName = nullptr;
        copy->SetState(state, nullptr);
    }
    RedrawAll();
}

IntRect Navigator::ViewFrame() const {
    const IntRect frame = work_.GetViewRect().Inset(kFrameInset, kFrameInset);
    const DoublePoint offset(offset_);
    const IntPoint topLeft = ((DoublePoint(frame.TopLeft()) + offset) * scale_).Truncated();
    const IntPoint bottomRight = ((DoublePoint(frame.BottomRight()) + offset) * scale_).Truncated();
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void Navigator::DrawOverlay() {
    if (IsDimmed() || work_.CountPieces() == 0) return;
    // The frame is kept inside the navigator, clear of the item's own black
    // border (its outermost pixels), so that all four sides show; when the
    // view takes in the whole navigator there is nothing to mark.
    // (As line positions: the last pixel column of the view is right - 1.)
    const IntRect view = GetViewRect();
    const IntRect inside{view.left + kBorder, view.top + kBorder, view.right - 1 - kBorder,
                         view.bottom - 1 - kBorder};
    const IntRect frame = ViewFrame().Offset(dragOffset_).Intersect(inside);
    if (frame.IsEmpty() || frame == inside) return;
    const IntPoint corners[4] = {frame.Corner(0), frame.Corner(1), frame.Corner(2), frame.Corner(3)};
    FramePolygon(corners, OutlineColour::Red);
}

void Navigator::BeginDrag(IntPoint point) {
    const IntRect frame = ViewFrame();
    if (frame.Contains(point)) {
        grabPoint_ = point - frame.TopLeft();
        dragOffset_ = {};
    } else {
        // A press outside the frame centres it on the pointer at once, and the drag goes on from
        // there.
        dragOffset_ = point - frame.Center();
        SetDisplayRect(GetViewRect());
    }
}

void Navigator::Drag(IntPoint point) {
    if (!GetViewRect().Contains(point)) return;
    dragOffset_ += point - lastPoint_;
    SetDisplayRect(GetViewRect());
}

void Navigator::EndDrag(IntPoint) {
    // The pieces move against the frame, in work units: at scale 0.1, a drag of 10 to the right
    // moves them 100 to the left.
    IntPoint move = (-DoublePoint(dragOffset_) / scale_).Rounded();
    dragOffset_ = {};
    work_.ClampViewOffset(move);
    work_.MovePieces(move);
    work_.RedrawRect(work_.GetViewRect());
    work_.CompositionChanged();
}

}  // namespace vl
