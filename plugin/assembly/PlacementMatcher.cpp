/*
 * Measures where one piece's source picture lies in another's and keeps the maps of the pairs that
 * pass the confidence limits. Propose and ProposeShift each turn a PairPlacement into a
 * MatchProposal, trace it and, when it is accepted, store the check's homography under both
 * pieces' keys. Accepted reads that store later and sharpens a map at full size on first request.
 * The const methods share the mutable caches, whose keys join a piece's address with its source
 * revision, so a changed source no longer finds its old map.
 */
#include "assembly/PlacementMatcher.h"

#include <algorithm>

#include "assembly/MatchTrace.h"
#include "assembly/PieceMaps.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

FeatureKey KeyOf(const TPiece& piece) {
    return {&piece, piece.SourceRevision()};
}

MatchProposal ProposalOf(const PairPlacement& placement) {
    MatchProposal proposal;
    proposal.mapping = placement.mapping;
    proposal.similarity = placement.similarity;
    // Both acceptance tests require this flag, so the confidence of an unplaced pair only reports
    // what was measured: a shift at 8 and features at 12 give 12, yet the pair is not accepted.
    proposal.verified = placement.placed;
    proposal.stage = placement.stage;
    proposal.failure = placement.failure;
    // What the stages measured, when neither placed the pair.
    proposal.confidence = placement.placed
                              ? placement.confidence
                              : std::max(placement.shiftConfidence, placement.features.confidence);
    return proposal;
}

// The source origin's place in the reference's source frame, to whole
// pixels: the trace is a record for debugging, not the placement.
void TraceProposal(const MatchProposal& proposal) {
    const IntPoint shift = proposal.similarity.Shift().Rounded();
    Trace("Offset: %d %d, conf: %4.3f%%\n", shift.x, shift.y, proposal.confidence);
}

// An accepted placement of second against first, as the check refined it.
void KeepAccepted(TAcceptedMatches& accepted, const TPiece& first, const TPiece& second,
                  const PairPlacement& placement) {
    // The match's atFullSize stays false here, which is what makes Accepted refine the map later.
    accepted.Keep(KeyOf(first), KeyOf(second), {placement.check.refined, placement.confidence});
}

}  // namespace

PlacementMatcher::PlacementMatcher(double neighbourConfidenceMin, double shiftConfidenceMin,
                                   StepObserver observer, void* observerContext)
    : neighbourConfidenceMin_(neighbourConfidenceMin),
      shiftConfidenceMin_(shiftConfidenceMin),
      observer_(observer),
      observerContext_(observerContext) {}

// The keys must come in the same order as the rasters handed to the placement call. The options
// point into this matcher's caches, so they must not outlive it.
PairOptions PlacementMatcher::Options(PlaneModel model, double shiftConfidenceMin, const TPiece& first,
                                      const TPiece& second) const {
    PairOptions options;
    options.model = model;
    options.shiftConfidenceMin = shiftConfidenceMin;
    options.cache = &features_;
    options.firstKey = KeyOf(first);
    options.secondKey = KeyOf(second);
    options.pyramids = &pyramids_;
    options.observer = observer_;
    options.observerContext = observerContext_;
    return options;
}

MatchProposal PlacementMatcher::Propose(const TPiece& reference, const TPiece& piece,
                                        PlaneModel model) const {
    if (!reference.SourceRaster() || !piece.SourceRaster()) return MatchProposal{};
    const PairPlacement placement = PlacePair(*reference.SourceRaster(), *piece.SourceRaster(),
                                              Options(model, neighbourConfidenceMin_, reference, piece));
    const MatchProposal proposal = ProposalOf(placement);
    TraceProposal(proposal);
    // The limit is strict: with the default of 20, a verified proposal at exactly 20.0 is returned
    // but not kept.
    if (AcceptsNeighbour(proposal)) KeepAccepted(accepted_, reference, piece, placement);
    return proposal;
}

std::optional<MatchProposal> PlacementMatcher::ProposeShift(const TPiece& fixed, const TPiece& moving) const {
    if (!fixed.SourceRaster() || !moving.SourceRaster()) return std::nullopt;
    const PairPlacement placement =
        RefinePair(*fixed.SourceRaster(), *moving.SourceRaster(), LaidOutMapping(fixed, moving),
                   Options(PlaneModel::kTranslation, shiftConfidenceMin_, fixed, moving));
    // No overlap gives no proposal at all, whereas other failures still return one carrying its
    // failure and confidence.
    if (placement.failure == PlacementFailure::kNoOverlap) return std::nullopt;
    const MatchProposal proposal = ProposalOf(placement);
    TraceProposal(proposal);
    if (AcceptsShift(proposal)) KeepAccepted(accepted_, fixed, moving, placement);
    return proposal;
}

std::optional<AcceptedMatch> PlacementMatcher::Accepted(const TPiece& first, const TPiece& second) const {
    std::optional<AcceptedMatch> match = accepted_.Find(KeyOf(first), KeyOf(second));
    if (!match || match->atFullSize) return match;
    // From the check's map, a fraction of a pixel off: the finest level alone.
    const GreyPyramid& firstLevels = pyramids_.Levels(KeyOf(first), *first.SourceRaster());
    const GreyPyramid& secondLevels = pyramids_.Levels(KeyOf(second), *second.SourceRaster());
    // Refined on a copy, so that a failed alignment leaves the check's map in the match.
    Homography mapping = match->mapping;
    if (AlignDirectly(firstLevels, secondLevels, PlaneModel::kHomography, 0, mapping))
        match->mapping = mapping;
    // Set even when the alignment failed, so that later requests return the half-size map at once
    // instead of trying again.
    match->atFullSize = true;
    // Find has already inverted a match kept the other way round, so this replaces the entry in
    // the order asked for now.
    accepted_.Keep(KeyOf(first), KeyOf(second), *match);
    return match;
}

// Entries know a piece by its address alone, so they must go before another piece can take that
// address with an equal revision.
void PlacementMatcher::Forget(const TPiece& piece) const {
    features_.Forget(&piece);
    accepted_.Forget(&piece);
    pyramids_.Forget(&piece);
}

}  // namespace vl
