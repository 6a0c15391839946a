// The maps of the pairs a matcher accepted, kept while both pictures are
// unchanged, so that the adjustment of a whole composition reads every pair
// as the matching measured it instead of measuring it again. A map is the
// one the check refined as a homography over the pair's overlap (see
// PlacementCheck.h): for photos taken by a camera turning about its centre
// that map is exact wherever the two overlap, whatever the stage and the
// model of the proposal.
#pragma once

#include <optional>

#include "assembly/TFeatureCache.h"
#include "base/HostMemory.h"
#include "geometry/Homography.h"

namespace vl {

struct AcceptedMatch {
    // Second's picture into first's, as FeatureKey owners name them.
    Homography mapping;
    double confidence = 0;
    // The check refines at half the pictures' size; refined again at their
    // full size when first asked for.
    bool atFullSize = false;
};

class TAcceptedMatches : public THostObject {
public:
    // Keeps match of second's picture into first's, replacing what was kept
    // of the same two owners either way round. Throws kOutOfMemory with
    // nothing changed.
    void Keep(const FeatureKey& first, const FeatureKey& second, const AcceptedMatch& match);
    // The match of second's picture into first's under these revisions
    // (inverted when it was kept the other way round); nothing when none.
    std::optional<AcceptedMatch> Find(const FeatureKey& first, const FeatureKey& second) const;
    // Drops the matches of owner (a piece that leaves the canvas).
    void Forget(const void* owner);

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

private:
    struct Entry {
        FeatureKey first;
        FeatureKey second;
        AcceptedMatch match;
    };

    HostVector<Entry> entries_;
};

}  // namespace vl
