// Pieces travelling between the strip and the work area.
#include "base/TException.h"
#include "model/TPiece.h"
#include "ui/Lightbox.h"
#include "ui/ToolGeometry.h"
#include "ui/UICanvas.h"

namespace vl {

// Ends the drag even when nothing is selected. Bilinear sampling is switched on again before the
// piece goes back, and the selection is cleared last.
void UICanvas::ReturnSelected() {
    dragging_ = false;
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    piece->SetBilinear(true);
    ReturnPiece(*piece);
    SetSelectedIndex(-1);
}

void UICanvas::DropFromStrip(IntPoint point, UICanvas& strip) {
    const TPiece* thumbnail = strip.GetSelectedPiece();
    if (!strip.IsDragging() || thumbnail == nullptr) return;
    const char* name = thumbnail->GetName();
    const DoublePoint anchor = thumbnail->GetAnchor();
    TPiece* piece = FindInStrip(name);
    if (piece == nullptr) return;
    strip.ReturnSelected();
    const IntRect bounds = piece->GetBounds();
    // The anchor is a fraction of the piece's size, so the grabbed spot stays under the pointer at
    // full size: anchor (0.25, 0.5) on a 400 by 200 piece dropped at (300, 250) puts its corner at
    // (200, 150).
    piece->MoveTo(point - anchor.Times(DoublePoint(bounds.Width(), bounds.Height())).Rounded());
    if (GetSelectedPiece() != nullptr) Refresh(GetSelectedBounds().Inset(-kOutlineMargin, -kOutlineMargin));
    // Tells BeginDrag, reached through MouseDown below, to keep the selected piece instead of
    // picking one under the pointer.
    dragging_ = true;
    const bool recording = IsHistoryEnabled();
    SetHistoryEnabled(false);
    try {
        TakeFromLightbox(name);
    } catch (...) {
        SetHistoryEnabled(recording);
        dragging_ = false;
        throw;
    }
    SetHistoryEnabled(recording);
    // Selects the last piece, the place the one just taken from the strip is expected to have.
    SetSelectedIndex(CountPieces() - 1);
    MouseDown(point);
}

void UICanvas::AutoPlaceFromStrip(Lightbox& strip) {
    const TPiece* thumbnail = strip.GetSelectedPiece();
    if (thumbnail == nullptr) return;
    const char* name = thumbnail->GetName();
    TPiece* piece = FindInStrip(name);
    if (piece == nullptr) return;
    const int32_t placed = CountPieces();
    bool matched = false;
    try {
        matched = MatchToOthers(*piece);
    } catch (const TCancelException&) {
        // A cancelled match leaves the photo in the strip, still selected.
        return;
    }
    if (!matched && placed > 0) return;
    // With nothing placed before, the view's centre decides the position, whatever the match
    // returned.
    if (placed == 0) piece->MoveTo(piece->GetBounds().CenteredOn(GetViewRect().Center()).TopLeft());
    TakeFromLightbox(name);
    strip.ReturnSelected();
}

}  // namespace vl
