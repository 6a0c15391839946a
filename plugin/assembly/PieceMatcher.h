// The seam between placing pieces by their content and the way content is
// compared. A matcher proposes where a picture lies relative to a piece, or
// how far one piece must move onto another it already overlaps, with a
// confidence; it alone decides which confidences are good enough. The canvas
// operations (CanvasMatching.h, CanvasSnapping.h) place, link and move
// pieces by the proposals and never look at pixels themselves.
//
// Confidence scale: a percentage, 0 for no evidence and 100 for content
// that coincides perfectly. Phase correlation gives the share of the
// correlation surface's energy in its peak, corrected by the normalised
// cross-correlation of the chosen shift (AdjustedConfidence); another matcher
// maps its own measure onto the same scale, so that a proposal means the same
// to every caller. Acceptance is strictly above a threshold.
//
// Proposals are in canvas pixels, whole pixels only: the placement of a
// piece is the top-left of its working raster.
#pragma once

#include <optional>

#include "geometry/IntPoint.h"

namespace vl {

class TPiece;
class TRaster;

struct MatchProposal {
    // Propose: where picture's top-left must lie relative to the reference
    // piece's working-raster top-left. ProposeShift: the shift that brings
    // the moving piece onto the fixed one.
    IntPoint offset;
    // On the scale above.
    double confidence = 0;
};

class PieceMatcher {
public:
    virtual ~PieceMatcher() = default;

    // Where picture (a piece's working raster, anywhere) lies relative to
    // reference's working raster when their contents coincide. Never fails
    // for want of content: a featureless pair gets a low confidence.
    virtual MatchProposal Propose(const TPiece& reference, const TRaster& picture) const = 0;
    // The shift that brings moving's content onto fixed's within the
    // rectangle they share; nothing when that rectangle holds too little of
    // both pictures to compare.
    virtual std::optional<MatchProposal> ProposeShift(const TPiece& fixed, const TPiece& moving) const = 0;

    // Whether a proposal is good enough to place a new piece next to a
    // placed one (Propose), and to move a piece onto its neighbour
    // (ProposeShift).
    virtual bool AcceptsNeighbour(const MatchProposal& proposal) const = 0;
    virtual bool AcceptsShift(const MatchProposal& proposal) const = 0;
};

}  // namespace vl
