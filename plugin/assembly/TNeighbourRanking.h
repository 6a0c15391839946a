// Which placed photos a new photo should be matched against first: a cheap
// ranking before full matching, so that placing the n-th photo costs a
// bounded number of full matches (at most kCandidateMatchesMax) instead of
// n - 1.
//
// Each photo is kept as a signature: its luminance reduced to fit
// kSignatureSide pixels and equalised, in a frame twice that size so that
// the correlation of two signatures does not wrap. Ranking correlates the
// new photo's signature with every placed one (phase correlation, a few
// microseconds each at this size) and then adds the current layout: placed
// photos whose bounds meet the place the best correlation predicts for the
// new photo rank before the others, so that a neighbour whose signature
// says little (a featureless part of the scene) is still tried.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TMonoRaster;
class TRaster;

// A photo's signature fits this many pixels on its longer side.
inline constexpr int32_t kSignatureSide = 48;
// The ranking never proposes more full matches than this.
inline constexpr int32_t kCandidateMatchesMax = 6;

struct NeighbourCandidate {
    int32_t id = -1;
    // Phase-correlation confidence of the signatures, percent.
    double confidence = 0;
    // The photo's bounds meet the predicted place of the new one.
    bool nearPrediction = false;
};

class TNeighbourRanking : public THostObject {
public:
    TNeighbourRanking();
    virtual ~TNeighbourRanking();
    TNeighbourRanking(const TNeighbourRanking&) = delete;
    TNeighbourRanking& operator=(const TNeighbourRanking&) = delete;

    // Makes (or remakes) the signature of photo id, an id the caller chooses
    // (a piece's index among the records, say), from its source raster.
    // Throws kOutOfMemory.
    void SetPhoto(int32_t id, const TRaster& source);
    // Where photo id lies on the canvas; an empty rectangle takes it off the
    // canvas (ranked against, never ranked).
    void SetBounds(int32_t id, const IntRect& bounds);
    void Remove(int32_t id) noexcept;

    // The placed photos to match photo id against, best first, at most
    // maxCount (and never more than kCandidateMatchesMax): first those near
    // the predicted place, then by confidence. Empty when id is unknown or
    // nothing is placed. Throws kOutOfMemory.
    HostVector<NeighbourCandidate> Rank(int32_t id, int32_t maxCount = kCandidateMatchesMax) const;

    int32_t Count() const noexcept { return int32_t(photos_.size()); }

private:
    struct Photo {
        int32_t id;
        HostPtr<TMonoRaster> signature;
        // Source pixels per signature pixel.
        double reduction;
        int32_t sourceWidth;
        int32_t sourceHeight;
        IntRect bounds;
    };
    const Photo* Find(int32_t id) const noexcept;
    Photo* Find(int32_t id) noexcept;

    HostVector<Photo> photos_;
};

}  // namespace vl
