// Placing pieces by their content, with a matcher (PieceMatcher.h): a new
// piece against every piece on the canvas, and one piece onto another it
// already overlaps. Placements are kept in full precision: a piece takes the
// corners its match gives it, never a whole-pixel approximation of them.
#pragma once

#include <cstdint>

#include "assembly/PairPlacement.h"
#include "base/HostMemory.h"

namespace vl {

class PieceMatcher;
class TCanvas;
class TColorRaster;
class TPiece;
class TProgressIndicator;

// What placing a piece by matching came to.
struct MatchOutcome {
    bool placed = false;
    // The placed piece it follows (its most confident match), with the
    // confidence and the stage of that match.
    const TPiece* neighbour = nullptr;
    double confidence = 0;
    PlacementStage stage = PlacementStage::kNone;
    // The placed pieces it was linked to.
    int32_t links = 0;
    // When it was not placed: the most telling reason over the pieces tried.
    PlacementFailure failure = PlacementFailure::kNoProposal;

    explicit operator bool() const { return placed; }
};

// Matches piece (not on the canvas) against every placed piece, a progress
// step each (an own indicator when progress is null), the most recently
// placed first; a piece linked to one already matched whose bounds cannot
// meet piece's place there is passed over. Without an accepted proposal
// nothing changes. Otherwise the matched pieces' clumps are brought into
// agreement and linked to piece (earlier pieces on the canvas win), the
// composition is centred and redrawn when a clump moved, and piece takes
// the turn, scale and place of its most confident match. A failure (a
// cancel, an allocation) leaves the composition as it was and piece
// unlinked.
MatchOutcome MatchToOthers(TCanvas& canvas, TPiece& piece, const PieceMatcher& matcher,
                           TProgressIndicator* progress = nullptr);

// Moves b onto a by the matcher's accepted shift from where the two lie;
// returns whether b moved.
bool MatchPair(TPiece& a, TPiece& b, const PieceMatcher& matcher);

// Creates a piece for raster (owned) and name and places it by matching
// against the pieces on the canvas, else to the right of the rightmost one
// (the first piece goes where AddPiece puts it). Returns the piece, owned by
// the canvas.
TPiece* AddPieceByMatching(TCanvas& canvas, HostPtr<TColorRaster> raster, const char* name,
                           const PieceMatcher& matcher);

}  // namespace vl
