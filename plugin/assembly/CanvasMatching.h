// Placing pieces by their content, with a matcher (PieceMatcher.h): a new
// piece against every piece on the canvas, and one piece onto another it
// already overlaps.
#pragma once

#include "base/HostMemory.h"

namespace vl {

class PieceMatcher;
class TCanvas;
class TColorRaster;
class TPiece;
class TProgressIndicator;

// Matches piece (not on the canvas) against every placed piece, a progress
// step each (an own indicator when progress is null). Without an accepted
// proposal returns false and nothing changes. Otherwise the matched pieces'
// clumps are brought into agreement and linked to piece (earlier matches
// win), the composition is centred and redrawn when a clump moved, and piece
// goes where the most confident match puts it. A failure (a cancel, an
// allocation) leaves the composition as it was and piece unlinked.
bool MatchToOthers(TCanvas& canvas, TPiece& piece, const PieceMatcher& matcher,
                   TProgressIndicator* progress = nullptr);

// Moves b onto a by the matcher's accepted shift over their overlap;
// returns whether b moved.
bool MatchPair(TPiece& a, TPiece& b, const PieceMatcher& matcher);

// Creates a piece for raster (owned) and name and places it by matching
// against the pieces on the canvas, else to the right of the rightmost one
// (the first piece goes where AddPiece puts it). Returns the piece, owned by
// the canvas.
TPiece* AddPieceByMatching(TCanvas& canvas, HostPtr<TColorRaster> raster, const char* name,
                           const PieceMatcher& matcher);

}  // namespace vl
