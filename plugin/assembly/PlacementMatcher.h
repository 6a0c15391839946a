// The matcher of the dialog's canvases: pieces are matched on their source
// rasters (the photos at the size they were read, never the view) by the
// stages of PairPlacement.h: the shift match first, local features where it
// is weak or fails, every proposal aligned to a fraction of a pixel and
// checked before it counts. The features and alignment pyramids of the
// pieces matched last are kept while their sources are unchanged, so that
// matching a piece against every placed piece, or adjusting the pairs of a
// composition in turn, makes them once.
#pragma once

#include "assembly/PairPlacement.h"
#include "assembly/PieceMatcher.h"
#include "assembly/TAcceptedMatches.h"
#include "assembly/TFeatureCache.h"
#include "assembly/TPyramidCache.h"

namespace vl {

class PlacementMatcher final : public PieceMatcher {
public:
    // A new piece joins a placed one above this confidence.
    static constexpr double kNeighbourConfidenceMin = 20.0;
    // A dropped piece moves onto its neighbour above this confidence.
    static constexpr double kShiftConfidenceMin = 15.0;

    // observer is called between the steps of every placement (by default
    // it polls the cancel key).
    explicit PlacementMatcher(double neighbourConfidenceMin = kNeighbourConfidenceMin,
                              double shiftConfidenceMin = kShiftConfidenceMin,
                              StepObserver observer = PollCancelKey, void* observerContext = nullptr);

    MatchProposal Propose(const TPiece& reference, const TPiece& piece, PlaneModel model) const override;
    // The shift is measured over the part of fixed's source that moving
    // covers as the two lie now, each picture covering a tenth of it.
    std::optional<MatchProposal> ProposeShift(const TPiece& fixed, const TPiece& moving) const override;

    bool AcceptsNeighbour(const MatchProposal& proposal) const override {
        return proposal.verified && proposal.confidence > neighbourConfidenceMin_;
    }
    bool AcceptsShift(const MatchProposal& proposal) const override {
        return proposal.verified && proposal.confidence > shiftConfidenceMin_;
    }

    // Kept for every proposal it accepts: the check's homography, refined at
    // the pictures' full size when first asked for.
    std::optional<AcceptedMatch> Accepted(const TPiece& first, const TPiece& second) const override;

    void Forget(const TPiece& piece) const override;
    // The features kept of the pieces matched so far.
    const TFeatureCache& Features() const { return features_; }

private:
    PairOptions Options(PlaneModel model, double shiftConfidenceMin, const TPiece& first,
                        const TPiece& second) const;

    double neighbourConfidenceMin_;
    double shiftConfidenceMin_;
    StepObserver observer_;
    void* observerContext_;
    // What matching keeps of the pieces: a cache, whatever the constness.
    mutable TFeatureCache features_;
    mutable TPyramidCache pyramids_;
    mutable TAcceptedMatches accepted_;
};

}  // namespace vl
