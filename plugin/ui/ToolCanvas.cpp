/*
 * Carries out pointer gestures on the canvas. MouseDown records the point and calls the current
 * tool's press handler, MouseMove passes on the steps and MouseUp finishes, so handlers work from
 * differences to lastPoint_, pressPoint_ or dragAngle_. A drag moves the piece cheaply and leaves
 * snapping, perspective attachment and the change notice to the release. To avoid rendering the
 * surroundings at each step, the picture without the dragged piece is kept in a buffer, valid only
 * for dragBackgroundArea_ and forgotten at any Render.
 */
#include "ui/ToolCanvas.h"

#include <cstdlib>
#include <cstring>

#include "assembly/CanvasSnapping.h"
#include "base/TException.h"
#include "blend/Render.h"
#include "model/TPiece.h"
#include "perspective/CanvasPerspective.h"
#include "raster/TColorRaster.h"
#include "ui/ToolGeometry.h"

namespace vl {

namespace {

// The view keeps at least this much of the composition inside its edges.
constexpr int32_t kViewMargin = 80;
// The selection frame drawn around the selected piece.
constexpr int32_t kSelectionFrame = 2;
// A dragged piece's picture without it is kept this far around the area a
// step needs, so that the steps after it copy rather than render.
constexpr int32_t kDragBackgroundMargin = 48;
// The Shift axis lock of a drag.
constexpr int32_t kAxisFree = 0;
constexpr int32_t kAxisHorizontal = 1;
constexpr int32_t kAxisVertical = 2;

}  // namespace

void ToolCanvas::Render(const IntRect& area, bool show, TProgressIndicator* progress) {
    // The memory is kept, since a drag in progress will soon fill it again.
    ForgetDragBackground(false);
    RenderComposition(*this, area, show, progress);
}

void ToolCanvas::RenderWithoutSelected(const IntRect& rect) {
    // Outside a normal-mode drag nothing is kept, and the base class renders.
    if (!dragging_ || GetMode() != kModeNormal) {
        TCanvas::RenderWithoutSelected(rect);
        return;
    }
    if (!dragBackgroundArea_.Contains(rect)) {
        const IntRect ahead =
            rect.Inset(-kDragBackgroundMargin, -kDragBackgroundMargin).Intersect(GetViewRect());
        // A larger area may stand in for rect only if its pixels do not depend on the area
        // rendered; otherwise exactly rect is rendered and nothing kept.
        if (!RendersPixelByPixel(*this, ahead)) {
            TCanvas::RenderWithoutSelected(rect);
            return;
        }
        TCanvas::RenderWithoutSelected(ahead);
        // Must follow the render directly, while the canvas pixels still lack the dragged piece.
        KeepDragBackground(ahead);
        return;
    }
    const int32_t width = dragBackgroundArea_.Width();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        // Rows are packed to the kept area's width: with its corner at (100, 50) and width 200,
        // pixel (110, 52) is at 2 * 200 + 10 = 410.
        const std::size_t row = static_cast<std::size_t>(y - dragBackgroundArea_.top) * width;
        std::memcpy(PixelAddress(rect.left, y),
                    &dragBackground_[row + (rect.left - dragBackgroundArea_.left)],
                    static_cast<std::size_t>(rect.Width()) * sizeof(uint32_t));
    }
}

void ToolCanvas::KeepDragBackground(const IntRect& area) {
    const auto width = static_cast<std::size_t>(area.Width());
    dragBackground_.resize(width * static_cast<std::size_t>(area.Height()));
    for (int32_t y = area.top; y < area.bottom; ++y)
        std::memcpy(&dragBackground_[static_cast<std::size_t>(y - area.top) * width],
                    PixelAddress(area.left, y), width * sizeof(uint32_t));
    // Set only once the pixels are copied, because this rectangle is what declares the buffer
    // usable.
    dragBackgroundArea_ = area;
}

void ToolCanvas::ForgetDragBackground(bool release) {
    dragBackgroundArea_ = IntRect{};
    // Swapping with an empty vector gives the memory back, which clearing would not.
    if (release) HostVector<uint32_t>().swap(dragBackground_);
}

void ToolCanvas::MoveSelected(IntPoint offset) {
    TPiece* piece = GetSelectedPiece();
    if (!piece || tool_ != kToolSelect) return;
    const IntRect before = piece->GetBounds();
    Refresh(before.Inset(-kSelectionFrame, -kSelectionFrame));
    piece->MoveBy(offset);
    // The union covers both the place uncovered and the place now taken.
    Render(before.Union(piece->GetBounds()), true);
}

// Dispatch.

void ToolCanvas::MouseDown(IntPoint point) {
    // Both points are set before the dispatch: BeginRotate already reads pressPoint_, and the
    // first move measures from lastPoint_.
    pressPoint_ = point;
    lastPoint_ = point;
    switch (tool_) {
        case kToolSelect:
            BeginDrag(point);
            break;
        case kToolRotate:
            BeginRotate(point);
            break;
        case kToolMoveView:
            BeginMoveView(point);
            break;
        case kToolVanishingPoint:
            SelectAt(point);
            break;
        case kToolZoom:
            ZoomAt(point);
            break;
        default:
            break;
    }
}

void ToolCanvas::MouseMove(IntPoint point) {
    // A repeated event at the same point would be a step of zero length.
    if (point == lastPoint_) return;
    try {
        switch (tool_) {
            case kToolSelect:
                Drag(point);
                break;
            case kToolRotate:
                RotateDrag(point);
                break;
            case kToolMoveView:
                MoveView(point);
                break;
            default:
                break;
        }
    } catch (const TCancelException&) {
        // This handler has to stand before the one for TException, which would otherwise swallow a
        // cancel if it derives from it.
        throw;
    } catch (const TException&) {
        // The drag goes on with the next event; out of memory and host
        // failures (THostError) end it as they end every operation.
    }
    // Advances after a swallowed failure too, and takes the raw point even where Drag held its own
    // copy to one axis.
    lastPoint_ = point;
}

void ToolCanvas::MouseUp(IntPoint point) {
    try {
        switch (tool_) {
            case kToolSelect:
                EndDrag(point);
                break;
            case kToolRotate:
                EndRotate(point);
                break;
            case kToolMoveView:
                EndMoveView(point);
                break;
            case kToolVanishingPoint:
                // The press has already selected the piece, through SelectAt.
                ChangeVanishingPoint(*this, &matcher_);
                break;
            default:
                break;
        }
    } catch (const TImageMappingException&) {
        // The piece was put back by its own rebuild.
    }
    ClearDoubleClick();
}

// Goes from the last piece to the first. Of the pieces containing the point, one with its centre
// 12 pixels away beats one at 30; at equal distance the later piece stays chosen. A point on no
// piece clears the selection.
void ToolCanvas::PickPieceAt(IntPoint point, bool redisplay) {
    // The old outline has to be refreshed while its piece is still the selected one.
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
    SetSelectedIndex(choice);
}

IntRect ToolCanvas::GetSelectionRect() const {
    const TPiece* selected = GetSelectedPiece();
    return selected != nullptr ? selected->GetBounds().Intersect(visibleRect_) : IntRect{};
}

// Corrects offset only when the moved composition would miss the inset view altogether. In a view
// from 0 to 800 the inset one ends at 720; a left edge landing at 750 takes 30 off offset.x,
// leaving 80 pixels in view.
void ToolCanvas::ClampViewOffset(IntPoint& offset) {
    if (CountPieces() == 0) return;
    const IntRect v = GetViewRect().Inset(kViewMargin, kViewMargin);
    const IntRect c = GetPiecesBounds().Offset(offset);
    if (v.Intersects(c)) return;
    if (c.left > v.right) offset.x -= c.left - v.right;
    if (v.left > c.right) offset.x += v.left - c.right;
    if (c.top > v.bottom) offset.y -= c.top - v.bottom;
    if (v.top > c.bottom) offset.y += v.top - c.bottom;
}

// Select Image.

void ToolCanvas::BeginDrag(IntPoint point) {
    ForgetDragBackground(false);
    // A piece dropped from the strip arrives with dragging_ set and selected, and must not be
    // replaced by another under the pointer.
    if (!dragging_) PickPieceAt(point, true);
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    axisLock_ = kAxisFree;
    piece->SetAnchor(point);
    if (drawMode_ == 0)
        piece->RestoreAlpha(kAllRect);
    else if (drawMode_ == 3)
        RedrawWithoutSelected(piece->GetBounds().Intersect(GetViewRect()));
    // Reached only with a piece in hand, so a press on empty canvas starts no drag.
    dragging_ = true;
}

void ToolCanvas::Drag(IntPoint point) {
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    if (IsShiftDown()) {
        // The axis of the larger movement of the first step, that step included.
        const IntPoint d = point - lastPoint_;
        // A first step of (8, 3) locks to horizontal and moves the piece by (8, 0); equal
        // movements also count as horizontal. Letting go of Shift frees the axis for a new choice.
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
        // Stays off for the rest of the drag; EndDrag switches it on again.
        piece->SetBilinear(false);
        MoveSelectedInPerspective(*this, point);
    }
    RedrawSelection(old);
}

void ToolCanvas::EndDrag(IntPoint point) {
    dragging_ = false;
    // Done before the selection is looked at, so the buffer is freed even when no piece is left to
    // drop.
    ForgetDragBackground(true);
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    const IntRect before = piece->GetBounds().Inset(-1, -1);
    piece->SetBilinear(true);
    // Compares only the end points: a drag that returns to where it began counts as a click, and
    // neither snaps nor unwarps.
    const bool moved = point != pressPoint_;
    const bool perspective = GetMode() == kModePerspective;
    if (perspective && moved) MoveSelectedInPerspective(*this, point);
    const bool snapped = IsSnapOn() && moved && Snap(*this, matcher_);
    // Dependents are unwarped only by a free move; snapping or holding Control prevents it.
    if (moved && !snapped && !IsControlDown()) UnwarpDependents(*piece);
    // With Control held this runs even without a movement.
    if (perspective && (snapped || IsControlDown()))
        AttachSelectedInPerspective(*this, matcher_, true, true, [this] { return IsControlDown(); });
    RedrawRect(before.Union(GetSelectedBounds()));
    PiecesChanged();
}

// Rotate Image.

void ToolCanvas::BeginRotate(IntPoint point) {
    // A selected piece is rotated wherever the press falls; picking happens only when there is
    // none.
    if (GetSelectedPiece() == nullptr) PickPieceAt(point, true);
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    piece->SetBilinear(false);
    dragAngle_ = PointerAngle(DoublePoint(pressPoint_) - piece->GetCenter());
}

void ToolCanvas::RotateDrag(IntPoint point) {
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    double angle = PointerAngle(DoublePoint(point) - piece->GetCenter());
    // The snapped angle is also stored below, so the next step is measured from it and not from
    // the pointer.
    if (IsShiftDown()) angle = SnapRotationTo45(piece->GetRotation(), dragAngle_, angle);
    const IntRect old = piece->GetBounds().Inset(-1, -1);
    piece->Rotate(dragAngle_ - angle);
    RedrawSelection(old);
    // Stored last: if Rotate throws, the former angle stays and the next step asks for the whole
    // turn since then.
    dragAngle_ = angle;
}

void ToolCanvas::EndRotate(IntPoint) {
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    piece->SetBilinear(true);
    // May throw for a piece distorted too much; MouseUp catches that, and the redraw and notice
    // below are then skipped.
    piece->RebuildRendering();
    RedrawRect(piece->GetBounds());
    PiecesChanged();
}

// Move View.

void ToolCanvas::BeginMoveView(IntPoint) {
    // A single press moves nothing by itself.
    if (IsDoubleClick()) CenterPieces();
}

void ToolCanvas::MoveView(IntPoint point) {
    IntPoint d = point - lastPoint_;
    // Only this step's offset is limited; lastPoint_ still follows the pointer.
    ClampViewOffset(d);
    MovePieces(d);
    Redraw(visibleRect_, true);
}

void ToolCanvas::EndMoveView(IntPoint point) {
    MovePieces(point - lastPoint_);
    Render(kAllRect, true);
    CompositionChanged();
}

// Set Vanishing Point and Zoom.

void ToolCanvas::SelectAt(IntPoint point) {
    PickPieceAt(point, true);
}

void ToolCanvas::ZoomAt(IntPoint point) {
    const bool out = IsAltDown();
    const double zoom = GetViewScale();
    // At the limit the click is ignored entirely, without recentring the view.
    if (out ? zoom <= kZoomMin : zoom >= kZoomMax) return;
    // Brings the clicked point to the middle: with the centre at (400, 300), a click at (500, 300)
    // moves the pieces by (-100, 0), unless the clamp alters it. This precedes the scale change
    // because point is in the coordinates of the old scale.
    IntPoint d = GetViewRect().Center() - point;
    ClampViewOffset(d);
    MovePieces(d);
    SetViewScale(out ? zoom - kZoomStep : zoom + kZoomStep);
}

}  // namespace vl
