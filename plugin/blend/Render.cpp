#include "blend/Render.h"

#include "base/TProgressIndicator.h"
#include "blend/PieceBlend.h"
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

// Every overlapping pair of pieces that both meet r, upper pieces from the
// last down, each appended to pairs when given; returns whether all of them
// are feathered by their rectangles.
bool CollectPairs(const TCanvas& canvas, const IntRect& r, HostVector<PiecePair>* pairs) {
    bool byRectangles = true;
    for (int32_t i = canvas.CountPieces() - 1; i >= 0; --i) {
        const TPiece& upper = *canvas.GetPiece(i);
        const IntRect upperBounds = upper.GetBounds();
        if (!upperBounds.Intersects(r)) continue;
        for (int32_t j = 0; j < i; ++j) {
            const TPiece& lower = *canvas.GetPiece(j);
            const IntRect lowerBounds = lower.GetBounds();
            if (!lowerBounds.Intersects(r) || !lowerBounds.Intersects(upperBounds)) continue;
            if (pairs != nullptr) pairs->push_back({j, i});
            byRectangles = byRectangles && FeathersByRectangles(upper, lower);
        }
    }
    return byRectangles;
}

}  // namespace

bool RendersPixelByPixel(const TCanvas& canvas, const IntRect& area) {
    return CollectPairs(canvas, area.Intersect(canvas.GetViewRect()), nullptr);
}

void RenderComposition(TCanvas& canvas, const IntRect& area, bool show, TProgressIndicator* progress) {
    const IntRect r = area.Intersect(canvas.GetViewRect());
    if (r.IsEmpty()) return;

    for (TPiece* piece : canvas.Pieces()) piece->SetAlphaRestored(false);

    const int32_t count = canvas.CountPieces();
    HostVector<PiecePair> pairs;
    pairs.reserve(PairCapacity(count));
    const bool byRectangles = CollectPairs(canvas, r, &pairs);
    // Pairs feathered by their rectangles feather each pixel on its own, so
    // that restoring and feathering the area alone gives it the same
    // pixels. A seam reaches beyond the overlap: then the whole pieces are.
    const IntRect restored = byRectangles ? r : kAllRect;
    for (int32_t i = count - 1; i >= 0; --i) {
        TPiece& piece = *canvas.GetPiece(i);
        if (piece.GetBounds().Intersects(r)) piece.RestoreAlphaOnce(piece.GetBounds().Intersect(restored));
    }

    // A cancel from a step leaves the picture partly drawn; the next render
    // of the area redraws it.
    if (progress != nullptr) progress->SetTotal(static_cast<int32_t>(pairs.size()) + count);
    for (const PiecePair& pair : pairs) {
        BlendWith(*canvas.GetPiece(pair.upper), *canvas.GetPiece(pair.lower), canvas.GetFeatherWidth(),
                  restored);
        if (progress != nullptr) progress->Step();
    }

    canvas.FillImageRect(r, kEmptyPixel);
    for (const TPiece* piece : canvas.Pieces()) {
        if (!piece->IsAlphaRestored()) continue;
        if (progress != nullptr) progress->Step();
        piece->DrawInto(canvas, piece->GetBounds().Intersect(r));
    }
    canvas.FlattenOnColour(r, kFlattenColour);
    if (show) canvas.SetDisplayRect(r);
}

}  // namespace vl
