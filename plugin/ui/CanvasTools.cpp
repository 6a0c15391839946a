// The five tools on a canvas: pointer events are dispatched by the current
// tool to its press, drag and release handlers. Handlers work in canvas
// coordinates; a drag handler's failure is swallowed so the drag goes on, a
// release swallows a piece distorted too much.
#include <cstdlib>

#include "base/TException.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/ToolGeometry.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// The view keeps at least this much of the composition inside its edges.
constexpr int32_t kViewMargin = 80;
// A piece moved out of the picture while the picture is rendered without it.
constexpr IntPoint kOutOfPicture{-80000, -80000};
// Working pixels of the piece dragged over the picture, at half strength.
constexpr double kDraggedStrength = 0.5;
// The Shift axis lock of a drag.
constexpr int32_t kAxisFree = 0;
constexpr int32_t kAxisHorizontal = 1;
constexpr int32_t kAxisVertical = 2;

}  // namespace

// Dispatch.

void TCanvas::MouseDown(IntPoint point) {
    pressPoint_ = point;
    lastPoint_ = point;
    switch (tool_) {
        case kToolSelect:
            BeginDrag(point);
            break;
        case UICanvas::kToolRotate:
            BeginRotate(point);
            break;
        case UICanvas::kToolMoveView:
            BeginMoveView(point);
            break;
        case kToolVanishingPoint:
            SelectAt(point);
            break;
        case UICanvas::kToolZoom:
            ZoomAt(point);
            break;
        default:
            break;
    }
}

void TCanvas::MouseMove(IntPoint point) {
    if (point == lastPoint_) return;
    try {
        switch (tool_) {
            case kToolSelect:
                Drag(point);
                break;
            case UICanvas::kToolRotate:
                RotateDrag(point);
                break;
            case UICanvas::kToolMoveView:
                MoveView(point);
                break;
            default:
                break;
        }
    } catch (...) {
        // The drag goes on with the next event.
    }
    lastPoint_ = point;
}

void TCanvas::MouseUp(IntPoint point) {
    try {
        switch (tool_) {
            case kToolSelect:
                EndDrag(point);
                break;
            case UICanvas::kToolRotate:
                EndRotate(point);
                break;
            case UICanvas::kToolMoveView:
                EndMoveView(point);
                break;
            case kToolVanishingPoint:
                ChangeVanishingPoint();
                break;
            default:
                break;
        }
    } catch (const TImageMappingException&) {
        // The piece was put back by its own rebuild.
    }
    ClearDoubleClick();
}

void TCanvas::PickPieceAt(IntPoint point, bool redisplay) {
    if (redisplay && GetSelectedPiece() != nullptr)
        Refresh(GetSelectedBounds().Inset(-kOutlineMargin, -kOutlineMargin));
    int32_t choice = -1;
    double nearest = 0.0;
    const DoublePoint p(point);
    for (int32_t i = CountPieces() - 1; i >= 0; --i) {
        const TPiece& piece = *GetPiece(i);
        if (!piece.Contains(point)) continue;
        const double distance = (piece.GetCenter() - p).Length();
        if (choice < 0 || distance < nearest) {
            choice = i;
            nearest = distance;
        }
    }
    selectedIndex_ = choice;
}

IntRect TCanvas::GetSelectionRect() const {
    const TPiece* selected = GetSelectedPiece();
    return selected != nullptr ? selected->GetBounds().Intersect(visibleRect_) : IntRect{};
}

void TCanvas::ClampViewOffset(IntPoint& offset) {
    if (CountPieces() == 0) return;
    const IntRect v = GetViewRect().Inset(kViewMargin, kViewMargin);
    const IntRect c = GetPiecesBounds().Offset(offset);
    if (v.Intersects(c)) return;
    if (c.left > v.right) offset.x -= c.left - v.right;
    if (v.left > c.right) offset.x += v.left - c.right;
    if (c.top > v.bottom) offset.y -= c.top - v.bottom;
    if (v.top > c.bottom) offset.y += v.top - c.bottom;
}

void TCanvas::ResetZoom() {
    savedViewScale_ = viewScale_;
    TCanvas::SetViewScale(1.0);
}

void TCanvas::RestoreZoom() {
    SetViewScale(savedViewScale_);
}

void TCanvas::RedrawWithoutSelected(const IntRect& rect) {
    TPiece& piece = *GetSelectedPiece();
    const IntPoint topLeft = piece.GetBounds().TopLeft();
    piece.MoveTo(kOutOfPicture);
    try {
        Render(rect, false);
    } catch (...) {
        piece.MoveTo(topLeft);
        throw;
    }
    piece.MoveTo(topLeft);
    piece.SetAlphaRestored(false);
    piece.RestoreAlphaOnce(piece.GetBounds());
    // Laid over at half strength from a copy: scaling the piece's own pixels
    // would darken it a little more at every step of the drag, for good.
    const IntRect area = piece.GetBounds().Intersect(rect);
    if (area.IsEmpty()) return;
    TColorRaster faded(area);
    faded.CopyFrom(*piece.WorkingRaster());
    faded.ScaleValues(kDraggedStrength);
    CompositeRect(faded, area);
}

// Select Image.

void TCanvas::BeginDrag(IntPoint point) {
    if (!dragging_) PickPieceAt(point, true);
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    axisLock_ = kAxisFree;
    piece->SetAnchor(point);
    if (drawMode_ == 0)
        piece->RestoreAlpha(kAllRect);
    else if (drawMode_ == 3)
        RedrawWithoutSelected(piece->GetBounds().Intersect(GetViewRect()));
    dragging_ = true;
}

void TCanvas::Drag(IntPoint point) {
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    if (IsShiftDown()) {
        // The axis of the larger movement of the first step, that step included.
        const IntPoint d = point - lastPoint_;
        if (axisLock_ == kAxisFree)
            axisLock_ = std::abs(d.x) >= std::abs(d.y) ? kAxisHorizontal : kAxisVertical;
        if (axisLock_ == kAxisHorizontal)
            point.y = lastPoint_.y;
        else
            point.x = lastPoint_.x;
    } else {
        axisLock_ = kAxisFree;
    }
    const IntRect old = piece->GetBounds();
    piece->MoveBy(point - lastPoint_);
    if (GetMode() == kModePerspective) {
        piece->SetBilinear(false);
        MoveSelectedInPerspective(point);
    }
    RedrawSelection(old);
}

void TCanvas::EndDrag(IntPoint point) {
    dragging_ = false;
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    const IntRect before = piece->GetBounds().Inset(-1, -1);
    piece->SetBilinear(true);
    const bool moved = point != pressPoint_;
    const bool perspective = GetMode() == kModePerspective;
    if (perspective && moved) MoveSelectedInPerspective(point);
    const bool snapped = IsSnapOn() && moved && Snap();
    if (moved && !snapped && !IsControlDown()) UnwarpDependents(*piece);
    if (perspective && (snapped || IsControlDown())) AttachSelectedInPerspective(true, true);
    RedrawRect(before.Union(GetSelectedBounds()));
    PiecesChanged();
}

// Rotate Image.

void TCanvas::BeginRotate(IntPoint point) {
    if (GetSelectedPiece() == nullptr) PickPieceAt(point, true);
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    piece->SetBilinear(false);
    dragAngle_ = PointerAngle(DoublePoint(pressPoint_) - piece->GetCenter());
}

void TCanvas::RotateDrag(IntPoint point) {
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    double angle = PointerAngle(DoublePoint(point) - piece->GetCenter());
    if (IsShiftDown()) angle = SnapRotationTo45(piece->GetRotation(), dragAngle_, angle);
    const IntRect old = piece->GetBounds().Inset(-1, -1);
    piece->Rotate(dragAngle_ - angle);
    RedrawSelection(old);
    dragAngle_ = angle;
}

void TCanvas::EndRotate(IntPoint) {
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    piece->SetBilinear(true);
    piece->RebuildRendering();
    RedrawRect(piece->GetBounds());
    PiecesChanged();
}

// Move View.

void TCanvas::BeginMoveView(IntPoint) {
    if (IsDoubleClick()) CenterPieces();
}

void TCanvas::MoveView(IntPoint point) {
    IntPoint d = point - lastPoint_;
    ClampViewOffset(d);
    MovePieces(d);
    Redraw(visibleRect_, true);
}

void TCanvas::EndMoveView(IntPoint point) {
    MovePieces(point - lastPoint_);
    Render(kAllRect, true);
    CompositionChanged();
}

// Set Vanishing Point and Zoom.

void TCanvas::SelectAt(IntPoint point) {
    PickPieceAt(point, true);
}

void TCanvas::ZoomAt(IntPoint point) {
    const bool out = IsAltDown();
    const double zoom = GetViewScale();
    if (out ? zoom <= UICanvas::kZoomMin : zoom >= UICanvas::kZoomMax) return;
    IntPoint d = GetViewRect().Center() - point;
    ClampViewOffset(d);
    MovePieces(d);
    SetViewScale(out ? zoom - UICanvas::kZoomStep : zoom + UICanvas::kZoomStep);
}

}  // namespace vl
