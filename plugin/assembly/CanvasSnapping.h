// Snapping a dropped piece onto the neighbour it overlaps most. Only the
// dropped piece moves; snapping never links pieces.
#pragma once

#include <cstdint>

#include "geometry/IntRect.h"

namespace vl {

class PieceMatcher;
class TCanvas;
class TPiece;

// The index of the piece whose bounds share the largest comparable overlap
// (ComparableOverlap.h) with the bounds of the piece at index, the first on
// ties; that overlap goes to overlap. -1 with fewer than two pieces, an
// index out of range or no such neighbour (overlap is then unchanged).
int32_t BestNeighbourIndex(const TCanvas& canvas, IntRect& overlap, int32_t index);
// The same for the selected piece, as the piece; null for none.
TPiece* BestNeighbour(const TCanvas& canvas, IntRect& overlap);
// Moves the selected piece onto its best neighbour by the matcher's shift;
// returns whether it moved.
bool Snap(TCanvas& canvas, const PieceMatcher& matcher);

}  // namespace vl
