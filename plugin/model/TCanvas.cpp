/*
 * Places, removes, moves and scales the pieces of a picture and redraws the areas affected. Pieces
 * come in through Placed, which may make the first one the root and renders it. They go out by
 * leaving the list first, then having the selected index corrected and their links cut by
 * DetachPiece. The redraw methods clip to the view and work in the order of the placed list, later
 * pieces above earlier ones. The selection is an index into that list, so each removal has to
 * adjust it.
 */
#include "model/TCanvas.h"

#include "model/TAdjacentList.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {

namespace {
// A piece moved out of the picture while the picture is rendered without it.
constexpr IntPoint kOutOfPicture{-80000, -80000};
// Working pixels of the piece dragged over the picture, at half strength.
constexpr double kDraggedStrength = 0.5;
}  // namespace

TCanvas::TCanvas(int32_t width, int32_t height) : TImage(width, height) {}

TCanvas::~TCanvas() = default;

// Takes the index the piece had before it left the list. With 3 selected, removing 1 makes it 2,
// removing 3 clears the selection, and removing 5 changes nothing.
void TCanvas::ForgetPlacedIndex(int32_t index) noexcept {
    if (index == selectedIndex_)
        selectedIndex_ = -1;
    else if (index < selectedIndex_)
        --selectedIndex_;
}

TPiece* TCanvas::AddPiece(HostPtr<TColorRaster> raster, const char* name, IntPoint position) {
    HostPtr<TPiece> piece(new TPiece(std::move(raster), name));
    IntPoint topLeft;
    // A position of (0, 0) counts as none given: the piece goes to the cascade position, which
    // then moves on by a step for the next piece.
    if (position == IntPoint{}) {
        topLeft = cascadePosition_;
        cascadePosition_ += kCascadeStep;
    } else {
        const IntRect bounds = piece->GetBounds();
        // A given position is where the piece's centre goes, so half its extent is taken off to
        // get the top left corner.
        topLeft = position - (bounds.Center() - bounds.TopLeft());
    }
    piece->MoveTo(topLeft);
    TPiece* placed = InsertNewPiece(std::move(piece));
    RedrawRect(placed->GetBounds());
    return placed;
}

TPiece* TCanvas::InsertNewPiece(HostPtr<TPiece> piece, bool makeRoot) {
    TPiece& placed = lists_.AddPlaced(std::move(piece));
    Placed(placed, makeRoot);
    return &placed;
}

void TCanvas::PlaceFromLightbox(TPiece& piece, bool makeRoot) {
    lists_.MoveToPlaced(piece);
    Placed(piece, makeRoot);
}

void TCanvas::Placed(TPiece& piece, bool makeRoot) {
    // The root is marked by a warp link to itself. Only a piece that is alone on the canvas and
    // has no link yet is made one.
    if (makeRoot && CountPieces() == 1 && !piece.GetWarpTo()) piece.SetWarpTo(&piece);
    Render(piece.GetBounds(), true);
    PiecesChanged();
}

void TCanvas::MoveToLightbox(TPiece& piece) {
    const std::ptrdiff_t index = lists_.PlacedIndex(piece);
    if (index < 0) return;
    lists_.MoveToLightbox(static_cast<std::size_t>(index));
    // Corrected before DetachPiece, whose rebuilding and redrawing then find the selection in step
    // with the shortened list.
    ForgetPlacedIndex(static_cast<int32_t>(index));
    DetachPiece(piece);
}

HostPtr<TPiece> TCanvas::RemovePiece(TPiece& piece) {
    const std::ptrdiff_t index = lists_.PlacedIndex(piece);
    if (index < 0) return nullptr;
    HostPtr<TPiece> removed = lists_.TakePlaced(static_cast<std::size_t>(index));
    ForgetPlacedIndex(static_cast<int32_t>(index));
    Removed(piece);
    DetachPiece(piece);
    return removed;
}

// RemovePiece calls this when the piece has left the list but still has its links; here there is
// nothing to do.
void TCanvas::Removed(const TPiece&) {}

void TCanvas::DetachPiece(TPiece& piece) {
    // Links are kept in pairs: both sides go, so that a piece coming back
    // from the lightbox carries no one-sided link.
    for (TPiece* other : Pieces()) other->RemoveEdge(piece);
    piece.Neighbours().Clear();
    // UnwarpDependents redraws the whole view when it found dependents; only otherwise does the
    // piece's own area still need it.
    if (!UnwarpDependents(piece)) RedrawRect(piece.GetBounds());
    piece.SetWarpTo(nullptr);
}

void TCanvas::DeleteSelected() {
    // Call only while a piece is selected. The owning pointer returned by RemovePiece is dropped
    // at once, which destroys the piece.
    RemovePiece(*GetSelectedPiece());
    selectedIndex_ = -1;
}

TPiece* TCanvas::FindPiece(const char* name) const {
    for (TPiece* piece : Pieces())
        if (SameName(piece->GetName(), name)) return piece;
    return nullptr;
}

TPiece* TCanvas::FindInStrip(const char* name, const TPiece* except) const {
    for (TPiece* piece : lists_.Lightbox())
        if (piece != except && SameName(piece->GetName(), name)) return piece;
    return nullptr;
}

IntRect TCanvas::GetPiecesBounds() const {
    IntRect bounds;
    for (const TPiece* piece : lists_.Placed()) bounds = bounds.Union(piece->GetBounds());
    return bounds;
}

int32_t TCanvas::MovePieces(IntPoint offset) {
    for (TPiece* piece : lists_.Placed()) piece->MoveBy(offset);
    return CountPieces();
}

void TCanvas::MoveAllTo(IntPoint point) {
    MovePieces(point - GetPiecesBounds().TopLeft());
}

IntPoint TCanvas::CenterPieces() {
    // With the view's centre at (400, 300) and the pieces' at (100, 100), every piece moves by
    // (300, 200), and that shift is returned.
    const IntPoint offset = GetViewRect().Center() - GetPiecesBounds().Center();
    MovePieces(offset);
    return offset;
}

void TCanvas::SetViewScale(double scale) {
    if (scale == viewScale_) return;
    // Without pieces there is nothing to scale or to centre, so only the number changes.
    if (lists_.Placed().empty()) {
        viewScale_ = scale;
        return;
    }
    const IntPoint centre = GetPiecesBounds().Center();
    // The composition is centred on the origin for the scaling and moved back afterwards, so that
    // it grows or shrinks in place. From 0.5 to 1.0 each piece is scaled by 2.
    MovePieces(-centre);
    // Declared outside the try block because the handler needs it: it counts the pieces already
    // scaled, and just those are scaled back. The piece that threw is not among them.
    std::size_t scaled = 0;
    try {
        for (; scaled < lists_.Placed().size(); ++scaled)
            lists_.Placed()[scaled]->Scale(scale / viewScale_, true);
    } catch (...) {
        // A piece that cannot be drawn at the new scale: leave the whole
        // composition at the old one, where it was.
        for (std::size_t i = 0; i < scaled; ++i) lists_.Placed()[i]->Scale(viewScale_ / scale, true);
        MovePieces(centre);
        throw;
    }
    // Set only once every piece has been scaled; the factors above, including those that undo,
    // still need the old value.
    viewScale_ = scale;
    MovePieces(centre);
}

int32_t TCanvas::IndexOfVanishingPoint() const {
    // Searched from the end of the list, so the topmost vanishing point is found.
    for (int32_t i = CountPieces() - 1; i >= 0; --i)
        if (GetPiece(i)->IsVanishingPoint()) return i;
    return -1;
}

bool TCanvas::UnwarpDependents(TPiece& piece) {
    // Collected first: rebuilding one dependent cuts the chains of those
    // linked through it.
    HostVector<TPiece*> dependents;
    for (TPiece* other : lists_.Placed())
        if (other != &piece && other->ChainContains(&piece)) dependents.push_back(other);
    for (TPiece* other : dependents) other->RebuildCorners();
    if (!dependents.empty()) RedrawRect(GetViewRect());
    if (piece.IsWarped()) piece.RebuildCorners();
    // The mode returns to normal once no placed piece other than a vanishing point is in
    // perspective.
    bool inPerspective = false;
    for (const TPiece* other : lists_.Placed())
        if (!other->IsVanishingPoint() && other->IsInPerspective()) inPerspective = true;
    if (!inPerspective) SetMode(kModeNormal);
    return !dependents.empty();
}

TPiece* TCanvas::GetSelectedPiece() const {
    // An index outside the list counts as no selection.
    return selectedIndex_ >= 0 && selectedIndex_ < CountPieces() ? GetPiece(selectedIndex_) : nullptr;
}

IntRect TCanvas::GetSelectedBounds() const {
    const TPiece* piece = GetSelectedPiece();
    return piece ? piece->GetBounds() : IntRect{};
}

void TCanvas::RegularizeSelected() {
    TPiece* piece = GetSelectedPiece();
    if (!piece) return;
    // Kept from before the rebuild, so that the area the piece used to cover is redrawn together
    // with the new one.
    const IntRect before = piece->GetBounds();
    piece->RebuildCorners();
    RedrawRect(before.Union(piece->GetBounds()));
}

void TCanvas::ResetZoom() {
    // Saved before the scale is overwritten. Calls go in pairs with RestoreZoom: a second reset in
    // between would save 1.0 in place of the earlier scale.
    savedViewScale_ = viewScale_;
    // The qualified call stays with this class's version, even where a derived canvas overrides
    // the method.
    TCanvas::SetViewScale(1.0);
}

void TCanvas::RestoreZoom() {
    SetViewScale(savedViewScale_);
}

void TCanvas::Redraw(const IntRect& rect, bool show) {
    const IntRect area = rect.Intersect(GetViewRect());
    FillImageRect(area, kEmptyPixel);
    // Each piece only inside the area: outside it the picture keeps the
    // pieces that lie above.
    for (const TPiece* piece : lists_.Placed())
        if (piece->GetBounds().Intersects(area)) piece->DrawInto(*this, area);
    if (show) SetDisplayRect(GetViewRect());
}

void TCanvas::RedrawRect(const IntRect& rect, TProgressIndicator* progress) {
    const IntRect area = rect.Intersect(GetViewRect());
    if (area.IsEmpty()) return;
    FillImageRect(area, kEmptyPixel);
    Render(area, true, progress);
}

void TCanvas::RedrawSelection(const IntRect& rect) {
    // The selected piece's present bounds are added, so the piece is redrawn whole wherever it
    // lies now.
    const IntRect area = rect.Union(GetSelectedBounds()).Intersect(GetViewRect());
    if (area.IsEmpty()) return;
    switch (drawMode_) {
        case 0:
            Redraw(area, false);
            break;
        case 1:
        case 2:
            Render(area, false);
            break;
        default:
            // This mode needs a selected piece, which is dereferenced further down.
            RedrawWithoutSelected(area);
            break;
    }
    SetDisplayRect(area);
}

void TCanvas::RenderWithoutSelected(const IntRect& rect) {
    TPiece& piece = *GetSelectedPiece();
    const IntPoint topLeft = piece.GetBounds().TopLeft();
    // The piece stays in the list and only its position changes, so neither the order nor the
    // selected index is disturbed.
    piece.MoveTo(kOutOfPicture);
    try {
        Render(rect, false);
    } catch (...) {
        // Without this a failed rendering would leave the piece outside the picture.
        piece.MoveTo(topLeft);
        throw;
    }
    piece.MoveTo(topLeft);
}

void TCanvas::RedrawWithoutSelected(const IntRect& rect) {
    RenderWithoutSelected(rect);
    TPiece& piece = *GetSelectedPiece();
    piece.SetAlphaRestored(false);
    piece.RestoreAlphaOnce(piece.GetBounds());
    // Laid over at half strength from a copy: scaling the piece's own pixels
    // would darken it a little more at every step of the drag, for good.
    const IntRect area = piece.GetBounds().Intersect(rect);
    if (area.IsEmpty()) return;
    // Covers only the part of the piece inside rect, so nothing beyond the area being redrawn is
    // composited.
    TColorRaster faded(area);
    faded.CopyFrom(*piece.WorkingRaster());
    faded.ScaleValues(kDraggedStrength);
    CompositeRect(faded, area);
}

}  // namespace vl
