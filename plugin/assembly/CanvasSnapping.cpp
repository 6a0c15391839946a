/*
 * Chooses the piece whose bounds share the largest comparable area with the selected one, then
 * lets the matcher's shift move the selected piece onto it while that neighbour stays put.
 */
#include "assembly/CanvasSnapping.h"

#include "assembly/CanvasMatching.h"
#include "assembly/MatchTrace.h"
#include "geometry/ComparableOverlap.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"

namespace vl {
// overlap is written only when a neighbour is found; with -1 it keeps the caller's value.
int32_t BestNeighbourIndex(const TCanvas& canvas, IntRect& overlap, int32_t index) {
    if (canvas.CountPieces() < 2 || index < 0 || index >= canvas.CountPieces()) return -1;
    const IntRect bounds = canvas.GetPiece(index)->GetBounds();
    int32_t found = -1;
    int64_t largest = 0;
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        if (i == index) continue;
        // Pieces that do not overlap meet in an empty rectangle, 0 wide.
        const IntRect common = canvas.GetPiece(i)->GetBounds().Intersect(bounds);
        if (!IsComparableOverlap(common)) continue;
        const int64_t area = common.Area();
        // Strictly greater, so the lower index wins a tie: areas 400, 900, 900 at 0, 1, 2 give 1.
        if (area > largest) {
            largest = area;
            overlap = common;
            found = i;
        }
    }
    return found;
}

TPiece* BestNeighbour(const TCanvas& canvas, IntRect& overlap) {
    const int32_t index = BestNeighbourIndex(canvas, overlap, canvas.GetSelectedIndex());
    return index < 0 ? nullptr : canvas.GetPiece(index);
}

bool Snap(TCanvas& canvas, const PieceMatcher& matcher) {
    IntRect overlap;
    const int32_t selected = canvas.GetSelectedIndex();
    const int32_t target = BestNeighbourIndex(canvas, overlap, selected);
    if (target < 0) return false;
    Trace("Snap Piece %d, %d\n", target, selected);
    // MatchPair moves its second argument, so the target goes first; a refused shift returns false
    // with nothing moved.
    return MatchPair(*canvas.GetPiece(target), *canvas.GetSelectedPiece(), matcher);
}

}  // namespace vl
