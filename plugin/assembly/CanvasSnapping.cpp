// Snapping a dropped piece onto the neighbour it overlaps most. Only the
// dropped piece moves; snapping never links pieces.
#include "assembly/MatchTrace.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {
namespace {

// An overlap narrower or lower than this is too thin to match on.
constexpr int32_t kMinimumOverlapSide = 6;

}  // namespace

int32_t TCanvas::BestNeighbourIndex(IntRect& overlap, int32_t index) const {
    if (CountPieces() < 2 || index < 0 || index >= CountPieces()) return -1;
    const IntRect bounds = GetPiece(index)->GetBounds();
    int32_t found = -1;
    int64_t largest = 0;
    for (int32_t i = 0; i < CountPieces(); ++i) {
        if (i == index) continue;
        // Pieces that do not overlap meet in an empty rectangle, 0 wide.
        const IntRect common = GetPiece(i)->GetBounds().Intersect(bounds);
        if (common.Width() < kMinimumOverlapSide || common.Height() < kMinimumOverlapSide) continue;
        const int64_t area = common.Area();
        if (area > largest) {
            largest = area;
            overlap = common;
            found = i;
        }
    }
    return found;
}

TPiece* TCanvas::BestNeighbour(IntRect& overlap) const {
    const int32_t index = BestNeighbourIndex(overlap, selectedIndex_);
    return index < 0 ? nullptr : GetPiece(index);
}

bool TCanvas::Snap() {
    IntRect overlap;
    const int32_t target = BestNeighbourIndex(overlap, selectedIndex_);
    if (target < 0) return false;
    Trace("Snap Piece %d, %d\n", target, selectedIndex_);
    return MatchPair(*GetPiece(target), *GetSelectedPiece());
}

}  // namespace vl
