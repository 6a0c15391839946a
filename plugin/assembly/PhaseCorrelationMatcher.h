// The matcher of translations by phase correlation (OffsetSearch.h): equal
// windows cut from both pictures are compared in the frequency domain and
// the cyclic ambiguity of the peak is resolved by the normalised
// cross-correlation. Only whole-pixel translations are found; rotation,
// scale and perspective must already agree.
#pragma once

#include "assembly/PieceMatcher.h"

namespace vl {

class PhaseCorrelationMatcher final : public PieceMatcher {
public:
    // A new piece joins a placed one above this confidence.
    static constexpr double kNeighbourConfidenceMin = 20.0;
    // A dropped piece moves onto its neighbour above this confidence.
    static constexpr double kShiftConfidenceMin = 15.0;

    explicit PhaseCorrelationMatcher(double neighbourConfidenceMin = kNeighbourConfidenceMin,
                                     double shiftConfidenceMin = kShiftConfidenceMin)
        : neighbourConfidenceMin_(neighbourConfidenceMin), shiftConfidenceMin_(shiftConfidenceMin) {}

    // Equal windows are cut around both centres, as large as the two
    // pictures allow once their centres are laid on each other.
    MatchProposal Propose(const TPiece& reference, const TRaster& picture) const override;
    // The window is the largest transform-friendly part of the pieces'
    // common rectangle inside both outlines; each picture must cover a
    // tenth of it.
    std::optional<MatchProposal> ProposeShift(const TPiece& fixed, const TPiece& moving) const override;

    bool AcceptsNeighbour(const MatchProposal& proposal) const override {
        return proposal.confidence > neighbourConfidenceMin_;
    }
    bool AcceptsShift(const MatchProposal& proposal) const override {
        return proposal.confidence > shiftConfidenceMin_;
    }

private:
    double neighbourConfidenceMin_;
    double shiftConfidenceMin_;
};

}  // namespace vl
