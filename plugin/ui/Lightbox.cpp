/*
 * Keeps a scrollable row of thumbnails and hides the one whose piece has been placed. The placed
 * list is the visible row here and the lightbox list holds the hidden ones, so TakeFromLightbox
 * shows a thumbnail and ReturnToLightbox hides it. List order is row order, and positions are kept
 * in step by hand: code that changes the list also moves the thumbnails. Scrolling and reordering
 * end with a redraw and a refresh of the scroll buttons.
 */
#include "ui/Lightbox.h"

#include <algorithm>

#include "model/TPiece.h"
#include "ui/ReducedCopy.h"

namespace vl {

Lightbox::Lightbox(int32_t width, int32_t height, PluginGlobals* globals)
    : UICanvas(width, height, globals, kStripItem) {}

void Lightbox::Placed(TPiece&, bool) {}

void Lightbox::AddThumbnail(const TPiece& piece) {
    HostPtr<TPiece> thumbnail = MakeReducedCopy(piece, ThumbnailHeight());
    thumbnail->MoveTo(EndOfRow());
    lists_.AddPlaced(std::move(thumbnail));
}

// Measured from the last shown thumbnail, so it also works for a scrolled row. One that is 100
// wide at x 4 ends at 104, and the next goes to 108.
IntPoint Lightbox::EndOfRow() const {
    if (CountPieces() == 0) return {kThumbnailGap, kThumbnailTop};
    const IntRect last = GetPiece(CountPieces() - 1)->GetBounds();
    return {last.right + kThumbnailGap, last.top};
}

void Lightbox::LayOutRow() {
    IntPoint place{kThumbnailGap, kThumbnailTop};
    for (int32_t i = 0; i < CountPieces(); ++i) {
        TPiece* thumbnail = GetPiece(i);
        thumbnail->MoveTo(place);
        place.x = thumbnail->GetBounds().right + kThumbnailGap;
    }
}

void Lightbox::MoveRow(int32_t dx) {
    MovePieces({dx, 0});
}

void Lightbox::ReturnAllThumbnails(bool redraw) {
    while (CountLightbox() > 0) {
        TPiece* thumbnail = LightboxPiece(0);
        // The place is taken before the thumbnail joins the row; afterwards EndOfRow would measure
        // from the thumbnail itself.
        thumbnail->MoveTo(EndOfRow());
        TakeFromLightbox(thumbnail->GetName());
    }
    if (redraw) RedrawRect(GetViewRect());
}

void Lightbox::SyncWith(UICanvas& work) {
    // Showing everything first means that what was hidden before has no effect on which thumbnails
    // remain. Nothing is redrawn here.
    ReturnAllThumbnails(false);
    for (int32_t i = 0; i < work.CountPieces(); ++i) ReturnToLightbox(work.GetPiece(i)->GetName());
    LayOutRow();
}

// Scrolling.

void Lightbox::SetScrollButtons(int32_t leftItem, int32_t rightItem) {
    leftButton_ = leftItem;
    rightButton_ = rightItem;
    UpdateScrollButtons();
}

void Lightbox::UpdateScrollButtons() {
    const DialogItem left = GetDialogItem(leftButton_);
    const DialogItem right = GetDialogItem(rightButton_);
    if (!left || !right) return;
    const IntRect row = GetPiecesBounds();
    const IntRect view = GetViewRect();
    const bool shown = CountPieces() > 0;
    left.Enable(shown && row.left < view.left);
    right.Enable(shown && row.right > view.right);
}

bool Lightbox::CanScroll() const {
    return CountPieces() >= 2 && GetPiecesBounds().Width() > GetViewRect().Width();
}

void Lightbox::ScrollStrip(int32_t buttonItem) {
    const int32_t n = CountPieces();
    if (n == 0) return;
    const IntRect row = GetPiecesBounds();
    const IntRect view = GetViewRect();
    // A page at a time: the thumbnail cut by the edge (or the first one past
    // it) moves to the other edge, and the row never moves past its end. A
    // thumbnail wider than the view still moves by its own width.
    if (buttonItem == rightButton_) {
        const int32_t overflow = row.right - view.right;
        if (overflow <= 0) return;
        int32_t k = 0;
        while (k < n - 1 && GetPiece(k)->GetBounds().right <= view.right) ++k;
        const IntRect cut = GetPiece(k)->GetBounds();
        const int32_t page = cut.left - (view.left + kThumbnailGap);
        // With a view from 0 to 300 and thumbnails 100 wide at 4, 108, 212 and 316, the third is
        // cut and a page is 208. The overflow of 116 plus the gap limits the move to 120, so the
        // row ends at 296.
        MoveRow(-std::min(overflow + kThumbnailGap, page > 0 ? page : cut.Width() + kThumbnailGap));
    } else {
        const int32_t overflow = view.left - row.left;
        if (overflow <= 0) return;
        int32_t k = n - 1;
        while (k > 0 && GetPiece(k)->GetBounds().left >= view.left) --k;
        const IntRect cut = GetPiece(k)->GetBounds();
        const int32_t page = (view.right - kThumbnailGap) - cut.right;
        MoveRow(std::min(overflow + kThumbnailGap, page > 0 ? page : cut.Width() + kThumbnailGap));
    }
    RedrawRect(view);
    UpdateScrollButtons();
}

void Lightbox::MoveView(IntPoint point) {
    int32_t dx = point.x - lastPoint_.x;
    const IntRect row = GetPiecesBounds();
    const IntRect view = GetViewRect();
    // The inner min and max stop a limit from changing sign: a row that already ends inside the
    // view gives 0 and stays put. If it ends at 416 in a view 300 wide, a pull of -150 is cut to
    // -120.
    if (dx < 0)
        dx = std::max(dx, std::min(0, (view.right - kThumbnailGap) - row.right));
    else if (dx > 0)
        dx = std::min(dx, std::max(0, (view.left + kThumbnailGap) - row.left));
    if (dx == 0 || CountPieces() == 0) return;
    MoveRow(dx);
    Redraw(GetViewRect(), true);
    UpdateScrollButtons();
}

void Lightbox::EndMoveView(IntPoint point) {
    MoveView(point);
}

// Activity.

void Lightbox::SetStripActive(bool on) {
    const DialogItem item = GetItem();
    if (item && item.IsEnabled() == on) return;
    if (item && !on) {
        GetDialogItem(leftButton_).Enable(false);
        GetDialogItem(rightButton_).Enable(false);
    } else if (on) {
        UpdateScrollButtons();
    }
    SetDimmed(!on);
    if (item) item.Enable(on);
}

// Reordering.

void Lightbox::BeginDrag(IntPoint point) {
    UICanvas::BeginDrag(point);
    if (const TPiece* selected = GetSelectedPiece()) {
        dragStartBounds_ = selected->GetBounds();
        dropIndex_ = GetSelectedIndex();
    }
}

void Lightbox::Drag(IntPoint point) {
    UICanvas::Drag(point);
    if (GetSelectedPiece() != nullptr) dropIndex_ = DropIndexAt(point);
}

// Gives an insertion index from 0 to n, counted with the dragged thumbnail still in its starting
// slot. With centres at 54, 158 and 262, x 200 gives 2 and x 300 gives 3.
int32_t Lightbox::DropIndexAt(IntPoint point) const {
    const int32_t n = CountPieces();
    const auto centreX = [&](int32_t i) {
        const IntRect b = i == GetSelectedIndex() ? dragStartBounds_ : GetPiece(i)->GetBounds();
        return b.Center().x;
    };
    if (n == 0 || point.x < centreX(0)) return 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (point.x >= centreX(i) && point.x < centreX(i + 1)) return i + 1;
    return n;
}

void Lightbox::EndDrag(IntPoint) {
    dragging_ = false;
    const int32_t own = GetSelectedIndex();
    if (own < 0) return;
    const int32_t n = CountPieces();
    TPiece* dragged = GetPiece(own);
    const int32_t drop = dropIndex_;
    // The last thumbnail dropped at the end is handled here too, because the branch below would
    // measure the new place from the dragged thumbnail itself.
    if (drop == own || (drop == n && own == n - 1)) {
        dragged->MoveTo(dragStartBounds_.TopLeft());
    } else {
        const int32_t w = dragStartBounds_.Width() + kThumbnailGap;
        const IntPoint place =
            drop < n ? GetPiece(drop)->GetBounds().TopLeft()
                     : IntPoint{GetPiece(n - 1)->GetBounds().right + kThumbnailGap, dragStartBounds_.top};
        dragged->MoveTo({place.x, dragStartBounds_.top});
        if (drop > own) {
            // The loop includes the dragged thumbnail. Moving index 0 to drop 2, with widths of
            // 100 at 4, 108 and 212, first puts it at 212; then it and its neighbour shift by 104,
            // to 108 and 4.
            for (int32_t i = own; i < drop; ++i) GetPiece(i)->MoveBy({-w, 0});
        } else {
            for (int32_t i = drop; i < own; ++i) GetPiece(i)->MoveBy({w, 0});
        }
        // Taking the thumbnail out lowers the later indexes by one.
        const int32_t target = drop > own ? drop - 1 : drop;
        lists_.ReorderPlaced(static_cast<std::size_t>(own), static_cast<std::size_t>(target));
        SetSelectedIndex(target);
    }
    RedrawRect(GetViewRect());
    UpdateScrollButtons();
}

// Transfers.

void Lightbox::ReturnSelected() {
    const int32_t own = GetSelectedIndex();
    if (own < 0) return;
    dragging_ = false;
    TPiece* thumbnail = GetPiece(own);
    const int32_t w = thumbnail->GetBounds().Width() + kThumbnailGap;
    for (int32_t i = own + 1; i < CountPieces(); ++i) GetPiece(i)->MoveBy({-w, 0});
    ReturnToLightbox(thumbnail->GetName());
    // Keep the row in view: close a gap at the right, but not past the left.
    if (CountPieces() > 0) {
        const IntRect row = GetPiecesBounds().Inset(-kThumbnailGap, -kThumbnailGap);
        const IntRect view = GetViewRect();
        int32_t dx = 0;
        if (row.right < view.right) dx = view.right - row.right;
        // A row from -60 to 200 in a view from 0 to 300 is widened to -64 and 204. Closing the
        // right gap asks for 96, which is cut to 64 so that the row starts at 4.
        if (row.left + dx > view.left) dx -= row.left + dx - view.left;
        if (dx != 0) MoveRow(dx);
    }
    SetSelectedIndex(-1);
    RedrawRect(GetViewRect());
    UpdateScrollButtons();
}

void Lightbox::DropFromStrip(IntPoint point, UICanvas& work) {
    const TPiece* piece = work.GetSelectedPiece();
    if (!work.IsDragging() || piece == nullptr) return;
    const DoublePoint anchor = piece->GetAnchor();
    const char* name = piece->GetName();
    work.ReturnSelected();
    TPiece* thumbnail = FindInStrip(name);
    if (thumbnail == nullptr) return;
    const IntRect bounds = thumbnail->GetBounds();
    const IntPoint endOfRow = EndOfRow();
    // Scaling the anchor by the thumbnail's size keeps the pointer on the same relative spot:
    // (0.5, 0.5) on 100 by 60 gives (50, 30).
    const IntPoint grab = anchor.Times(DoublePoint(bounds.Width(), bounds.Height())).Rounded();
    thumbnail->MoveTo(point - grab);
    TakeFromLightbox(name);
    SetSelectedIndex(CountPieces() - 1);
    dragging_ = true;
    MouseDown(point);
    // Set after MouseDown so that these values stand: the slot is the end of the row, not the
    // place under the pointer, and a release without a move puts the thumbnail there.
    dragStartBounds_ = bounds.MovedTo(endOfRow);
    dropIndex_ = CountPieces() - 1;
}

}  // namespace vl
