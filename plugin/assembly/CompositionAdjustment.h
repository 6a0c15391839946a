// Refining every placed piece together (TGlobalAdjustment) from the matches
// of all overlapping pairs, so that the small errors of placing one pair at a
// time do not add up along a row or leave a loop open. A pair's matches are
// a sub-pixel shift match of its overlap from where the two lie, read as
// points of the two source frames; in Perspective mode, where the matcher
// accepted a match between the two (placing them, or that shift), the
// homography its check refined over their overlap instead, which a turned
// view's shift cannot express. Points in the source frames do not depend
// on the layout, so they are kept (TPairMatches) and a pair is measured once
// while both sources are unchanged. In Normal mode the leftmost and the
// rightmost piece are matched too: when the rightmost shows the leftmost
// again a full turn further on, that pair closes the turn's loop.
#pragma once

#include <cstdint>

#include "adjustment/TGlobalAdjustment.h"
#include "base/HostMemory.h"

namespace vl {

class PieceMatcher;
class TCanvas;
class TPiece;

// The shared points of the pairs measured so far, in the pieces' source
// frames. Pieces are named by address and source revision: a piece whose
// source changed is measured again.
class TPairMatches : public THostObject {
public:
    // At most this many points a pair (a grid over the overlap).
    static constexpr int32_t kPointsPerSide = 4;
    static constexpr int32_t kPointsMax = kPointsPerSide * kPointsPerSide;

    struct Entry {
        const TPiece* first = nullptr;
        uint64_t firstRevision = 0;
        const TPiece* second = nullptr;
        uint64_t secondRevision = 0;
        // second is met again one turn further right, beside first (a full turn).
        bool acrossSeam = false;
        double weight = 0;
        // 0: matched without a result (kept so that it is not tried again).
        int32_t count = 0;
        Correspondence points[kPointsMax];
    };

    // The entry of first and second as they are now; null when not measured.
    const Entry* Find(const TPiece& first, const TPiece& second, bool acrossSeam = false) const;
    // Keeps entry, replacing what was kept of the same pair. Throws kOutOfMemory.
    const Entry& Keep(const Entry& entry);
    void Clear() noexcept { entries_.clear(); }

private:
    HostVector<Entry> entries_;
};

// What an adjustment of the composition came to, for the status line.
struct CompositionAdjustment {
    AdjustmentStatus status = AdjustmentStatus::kNothingToAdjust;
    // Pieces that took part (in a measured pair).
    int32_t pieces = 0;
    // Root mean square distance of the shared points before and after, in
    // pixels of the reference photo's source.
    double startRms = 0;
    double finalRms = 0;
    // Matches outvoted by the others.
    int32_t setAside = 0;

    bool Adjusted() const { return status == AdjustmentStatus::kAdjusted; }
};

// Adjusts every placed piece of canvas: the similarity of each in Normal
// mode, in Perspective mode its homography relative to the vanishing-point
// piece (a turning camera where that holds the pairs together, else free
// homographies). Pairs are measured with matcher (kept in matches when
// given). When the result lowers the overall residual the pieces take it in
// full precision and the canvas is redrawn; otherwise nothing changes.
// Throws kOutOfMemory and TCancelException with the composition as it was.
CompositionAdjustment AdjustComposition(TCanvas& canvas, const PieceMatcher& matcher,
                                        TPairMatches* matches = nullptr);

}  // namespace vl
