// The seam between placing pieces by their content and the way content is
// compared. A matcher proposes where a piece lies relative to another, or
// how far one piece must move onto another it already overlaps, with a
// confidence; it alone decides which proposals are good enough. The canvas
// operations (CanvasMatching.h, CanvasSnapping.h) place, link and move
// pieces by the proposals and never look at pixels themselves.
//
// Proposals map one piece's source frame into the other's (PieceMaps.h):
// they are found at the photos' own scale, whatever the view's zoom, and
// kept in full precision; the canvas turns them into corners.
//
// Confidence scale: a percentage, 0 for no evidence and 100 for content
// that coincides perfectly. Phase correlation gives the share of the
// correlation surface's energy in its peak, corrected by the normalised
// cross-correlation of the chosen shift; the feature stage maps the inliers
// of its robust fit onto the same scale, so that a proposal means the same
// to every caller. Acceptance is strictly above a threshold, and only for a
// proposal whose overlap passed the check (PlacementCheck.h).
#pragma once

#include <optional>

#include "assembly/DirectAlignment.h"
#include "assembly/PairPlacement.h"
#include "assembly/TAcceptedMatches.h"
#include "geometry/Homography.h"

namespace vl {

class TPiece;

struct MatchProposal {
    // Piece's (moving's) source frame into the reference's (fixed's): the
    // pixel at p of the one shows what the other shows at mapping.Map(p).
    Homography mapping;
    // The same map as a similarity (for a homography: the closest one).
    Similarity similarity;
    // On the scale above; 0 when nothing was proposed.
    double confidence = 0;
    // The overlap the proposal makes passed the check.
    bool verified = false;
    // The stage that proposed it, and why nothing was placed.
    PlacementStage stage = PlacementStage::kNone;
    PlacementFailure failure = PlacementFailure::kNoProposal;
};

class PieceMatcher {
public:
    virtual ~PieceMatcher() = default;

    // Where piece lies relative to reference when their contents coincide,
    // with the freedom of model, wherever the two lie now. Never fails for
    // want of content: a featureless pair gets no verified proposal.
    virtual MatchProposal Propose(const TPiece& reference, const TPiece& piece, PlaneModel model) const = 0;
    // The shift, in fixed's frame, that brings moving's content onto
    // fixed's from where the two lie now; nothing when their overlap holds
    // too little of both pictures to compare.
    virtual std::optional<MatchProposal> ProposeShift(const TPiece& fixed, const TPiece& moving) const = 0;

    // Whether a proposal is good enough to place a new piece next to a
    // placed one (Propose), and to move a piece onto its neighbour
    // (ProposeShift).
    virtual bool AcceptsNeighbour(const MatchProposal& proposal) const = 0;
    virtual bool AcceptsShift(const MatchProposal& proposal) const = 0;

    // The map of second's source frame into first's from the last proposal
    // between the two (either way round) that this matcher accepted while
    // their sources are as they are now; nothing when there is none or the
    // matcher keeps none.
    virtual std::optional<AcceptedMatch> Accepted(const TPiece& /*first*/, const TPiece& /*second*/) const {
        return std::nullopt;
    }

    // Drops what the matcher keeps of piece (it leaves the canvas).
    virtual void Forget(const TPiece& piece) const = 0;
};

}  // namespace vl
