// Registration of two pictures by their local features, for pairs that a
// shift cannot lay on each other (turned, zoomed or seen a little from
// aside): keypoints are found and described on copies reduced to a working
// size (searched again at a lower contrast where a picture's detail is
// faint), matched by nearest descriptors with a ratio test, and a homography
// is fitted to the matches robustly (MAGSAC++); the similarity of Normal
// mode is then fitted to the homography's inliers. Positions and maps are
// in the pictures' local frames at the size they were given in.
//
// The feature library's own memory lies outside the host's buffer suite;
// its failures end at the one guard around every call into it: running out
// of memory becomes the host's out-of-memory code, any other failure a
// failed registration. It runs on the calling thread only.
#pragma once

#include <cstdint>

#include "assembly/TFeatureSet.h"
#include "geometry/Homography.h"
#include "geometry/Similarity.h"

namespace vl {

class TRaster;

// Features are found on a copy whose larger side is at most this long
// (the detector doubles it first): enough detail to register within a pixel
// or two there, which the direct alignment then refines at full size, at a
// sixteenth of the cost of 1024.
inline constexpr int32_t kDetectionSide = 256;
// The strongest features kept per picture.
inline constexpr int32_t kMaximumFeatures = 1000;
// A registration needs at least this many inliers of the robust fit ...
inline constexpr int32_t kMinimumInliers = 10;
// ... and its confidence is 100 × (1 − kChanceInliers / inliers) percent:
// 20 at the minimum, where the shift match's neighbour threshold lies, 90
// at 80 inliers.
inline constexpr double kChanceInliers = 8.0;

// The features of raster's pixels (local frame; four-byte pixels through
// Luminance, transparent ones left out). A failure of the feature library
// gives an incomplete set. Throws THostError(kOutOfMemory) when memory runs out.
HostPtr<TFeatureSet> DetectFeatures(const TRaster& raster);

enum class FeatureFailure {
    kNone,
    kTooFewFeatures,     // a picture holds too little detail
    kTooFewMatches,      // too few features look alike on both sides
    kNoConsistentModel,  // the matches agree on no map
    kImplausibleModel,   // the map mirrors, folds or zooms beyond reason
    kLibraryFailure,     // the feature library failed
};

struct FeatureRegistration {
    FeatureFailure failure = FeatureFailure::kNone;
    // Pairs passing the ratio test, and the inliers of each model.
    int32_t matches = 0;
    int32_t homographyInliers = 0;
    int32_t similarityInliers = 0;
    // Both take second's local frame into first's.
    Homography homography;
    Similarity similarity;
    // Percent, from the homography's inliers (see kChanceInliers).
    double confidence = 0;

    bool Found() const { return failure == FeatureFailure::kNone; }
};

FeatureRegistration RegisterFeatures(const TFeatureSet& first, const TFeatureSet& second);

// For tests: a call into the feature library fails as the library would,
// with its own error or with its allocator out of memory: the call after
// the next callsBefore calls, once.
enum class FeatureLibraryFault { kNone, kLibraryError, kOutOfMemory };
void InjectFeatureLibraryFault(FeatureLibraryFault fault, int32_t callsBefore = 0) noexcept;

}  // namespace vl
