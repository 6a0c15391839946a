// Composite rendering of the canvas picture: the pieces that meet the area
// get their alpha restored once, every overlapping pair's upper piece is
// feathered against the lower one, and the pieces are laid "over" a
// transparent white background from the lowest index to the highest, with
// partly covered pixels finally blended toward white. Feathering works on
// alpha freshly restored from each piece's alpha code, so it never
// accumulates from one render to the next: the alpha is restored over the
// whole piece, not only inside the area, because the feathering of a pair
// reaches over their whole overlap and the parts outside the area would
// otherwise be feathered again by every render (and show so wherever the
// working rasters are drawn directly).
#include "base/TProgressIndicator.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {

namespace {

// Partly covered pixels are blended toward opaque white at the end.
constexpr uint32_t kFlattenColour = 0xFFFFFFFFu;

// Two overlapping pieces: lower is drawn first, upper carries the seam.
struct PiecePair {
    int32_t lower;
    int32_t upper;
};

// Room for every pair of count pieces and each piece with itself, C(n + 1, 2);
// two when there are no pieces.
std::size_t PairCapacity(int32_t count) {
    if (count == 0) return 2;
    const auto n = static_cast<std::size_t>(count);
    return n * (n + 1) / 2;
}

}  // namespace

void TCanvas::Render(const IntRect& area, bool show, TProgressIndicator* progress) {
    const IntRect r = area.Intersect(GetViewRect());
    if (r.IsEmpty()) return;

    for (TPiece* piece : pieces_) piece->SetAlphaRestored(false);

    const int32_t count = CountPieces();
    HostVector<PiecePair> pairs;
    pairs.reserve(PairCapacity(count));
    for (int32_t i = count - 1; i >= 0; --i) {
        TPiece& upper = *GetPiece(i);
        const IntRect upperBounds = upper.GetBounds();
        if (!upperBounds.Intersects(r)) continue;
        upper.RestoreAlphaOnce(upperBounds);
        for (int32_t j = 0; j < i; ++j) {
            TPiece& lower = *GetPiece(j);
            const IntRect lowerBounds = lower.GetBounds();
            if (!lowerBounds.Intersects(r) || !lowerBounds.Intersects(upperBounds)) continue;
            pairs.push_back({j, i});
            lower.RestoreAlphaOnce(lowerBounds);
        }
    }

    // A cancel from a step leaves the picture partly drawn; the next render
    // of the area redraws it.
    if (progress != nullptr) progress->SetTotal(static_cast<int32_t>(pairs.size()) + count);
    for (const PiecePair& pair : pairs) {
        GetPiece(pair.upper)->BlendWith(*GetPiece(pair.lower), featherWidth_);
        if (progress != nullptr) progress->Step();
    }

    FillImageRect(r, kEmptyPixel);
    for (const TPiece* piece : pieces_) {
        if (!piece->IsAlphaRestored()) continue;
        if (progress != nullptr) progress->Step();
        piece->DrawInto(*this, piece->GetBounds().Intersect(r));
    }
    FlattenOnColour(r, kFlattenColour);
    if (show) SetDisplayRect(r);
}

}  // namespace vl
