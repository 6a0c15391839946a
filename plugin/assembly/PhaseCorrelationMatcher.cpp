#include "assembly/PhaseCorrelationMatcher.h"

#include "assembly/MatchTrace.h"
#include "assembly/OffsetSearch.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace vl {

namespace {

// A window mostly outside the pictures (transparent corners, empty rows)
// holds too little content to measure an offset on.
constexpr double kMinimumCoverage = 0.1;

}  // namespace

// The offset found between the windows is turned into a position of the
// picture's top-left corner.
MatchProposal PhaseCorrelationMatcher::Propose(const TPiece& reference, const TRaster& picture) const {
    const TRaster& own = *reference.WorkingRaster();
    const IntRect ra = own.GetBounds(), rb = picture.GetBounds();
    const IntPoint ca = ra.Center();
    const IntPoint d = rb.Center() - ca;
    const IntRect window = FftFriendlyRect(ra.Offset(d).Intersect(rb));

    TMonoRaster first(own, window.Offset(-d));
    TMonoRaster second(picture, window);
    first.MoveTo({0, 0});
    second.MoveTo({0, 0});
    MatchProposal proposal;
    const IntPoint shift = FindOffset(first, second, proposal.confidence);

    proposal.offset = rb.CenteredOn(ca + shift).TopLeft() - ra.TopLeft();
    Trace("Offset: %d %d, conf: %4.3f%%\n", proposal.offset.x, proposal.offset.y, proposal.confidence);
    return proposal;
}

std::optional<MatchProposal> PhaseCorrelationMatcher::ProposeShift(const TPiece& fixed,
                                                                   const TPiece& moving) const {
    const IntRect window = FftFriendlyRect(fixed.OverlapRect(moving));
    if (window.IsEmpty()) return std::nullopt;
    const TMonoRaster first(*fixed.WorkingRaster(), window);
    const TMonoRaster second(*moving.WorkingRaster(), window);
    if (first.CoverageFraction() < kMinimumCoverage || second.CoverageFraction() < kMinimumCoverage)
        return std::nullopt;

    MatchProposal proposal;
    proposal.offset = FindOffset(first, second, proposal.confidence);
    Trace("Offset: %d %d, conf: %4.3f%%\n", proposal.offset.x, proposal.offset.y, proposal.confidence);
    return proposal;
}

}  // namespace vl
