/*
 * Keeps at most one match for each unordered pair of owners: Keep replaces by owner alone, while
 * Find demands equal revisions too, so an outdated match is not returned but holds its slot until
 * it is replaced or forgotten.
 */
#include "assembly/TAcceptedMatches.h"

#include <algorithm>

namespace vl {

void TAcceptedMatches::Keep(const FeatureKey& first, const FeatureKey& second, const AcceptedMatch& match) {
    for (Entry& entry : entries_) {
        const bool same = entry.first.owner == first.owner && entry.second.owner == second.owner;
        const bool reversed = entry.first.owner == second.owner && entry.second.owner == first.owner;
        if (same || reversed) {
            // The keys are replaced with the match, since the new map may run in the opposite
            // direction or belong to newer revisions.
            entry = {first, second, match};
            return;
        }
    }
    entries_.push_back({first, second, match});
}

std::optional<AcceptedMatch> TAcceptedMatches::Find(const FeatureKey& first, const FeatureKey& second) const {
    for (const Entry& entry : entries_) {
        if (entry.first == first && entry.second == second) return entry.match;
        // A map kept as B into A answers a request for A into B through its inverse.
        if (entry.first == second && entry.second == first)
            return AcceptedMatch{entry.match.mapping.Inverse(), entry.match.confidence,
                                 entry.match.atFullSize};
    }
    return std::nullopt;
}

void TAcceptedMatches::Forget(const void* owner) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [owner](const Entry& entry) {
                                      return entry.first.owner == owner || entry.second.owner == owner;
                                  }),
                   entries_.end());
}

}  // namespace vl
