// Placing one picture against another by their content, whatever the turn,
// zoom or slight change of viewpoint between them. Two stages propose a
// placement, and the check of PlacementCheck.h accepts or refuses it:
//
// 1. The shift match: phase correlation of equal windows around the two
//    centres, read to a fraction of a pixel, the same search as FindOffset.
//    Its confidence (percent, the scale of FindOffset) must exceed
//    kShiftConfidenceMin, the neighbour threshold of placement by matching.
// 2. When the shift is weak or refused: local features matched and fitted
//    robustly (FeatureRegistration.h), confidence from the fit's inliers on
//    the same percent scale.
//
// The proposal is refined by direct alignment at the pictures' full size in
// the model asked for (DirectAlignment.h) before it is checked. Everything
// works in the two pictures' local frames at the size given (the pieces'
// source rasters, not the view), and the result maps the second's local
// frame into the first's in full precision.
//
// RefinePair starts instead from a placement the pictures already have (a
// piece dropped onto another): the shift match reads what is left over
// their overlap there, and no features are tried.
#pragma once

#include <cstdint>

#include "assembly/DirectAlignment.h"
#include "assembly/FeatureRegistration.h"
#include "assembly/PlacementCheck.h"
#include "assembly/TFeatureCache.h"
#include "assembly/TPyramidCache.h"
#include "geometry/Homography.h"
#include "geometry/Similarity.h"

namespace vl {

class TRaster;

// A shift match counts as a proposal only above this confidence (the
// neighbour threshold of placement by matching), unless the options say
// otherwise.
inline constexpr double kShiftConfidenceMin = 20.0;
// The check reads three pyramid levels of at least 24 pixels: a picture
// shorter than this on a side is never placed by matching.
inline constexpr int32_t kMatchableSideMin = 96;

// The points between the steps of a placement, in the order they come.
enum class PlacementStep { kShiftMatch, kFeatureDetection, kFeatureMatching, kAlignment, kCheck };
// Called at each step before it runs; it may throw (a cancel) to end the
// placement there, which then changes nothing.
using StepObserver = void (*)(void* context, PlacementStep step);
// The usual observer: throws TCancelException when the user asked to cancel.
void PollCancelKey(void* context, PlacementStep step);

enum class PlacementStage { kNone, kShift, kFeatures };

enum class PlacementFailure {
    kNone,
    kNoProposal,      // neither stage found a placement to check
    kRefusedByCheck,  // a placement was proposed, its overlap does not agree
    kLibraryFailure,  // the feature library failed and the shift found nothing
    kTooSmall,        // a picture is too small to be matched
    kNoOverlap,       // RefinePair: the start leaves too little overlap to compare
};

struct PairOptions {
    PlaneModel model = PlaneModel::kSimilarity;
    bool useShift = true;
    bool useFeatures = true;
    // The shift stage proposes a placement only above this confidence.
    double shiftConfidenceMin = kShiftConfidenceMin;
    // The pictures' alignment pyramids (MakeAlignmentPyramid) when the
    // caller keeps them; else taken from pyramids, or made here.
    const GreyPyramid* firstLevels = nullptr;
    const GreyPyramid* secondLevels = nullptr;
    // When set, the pictures' features and pyramids are kept there under
    // these keys.
    TFeatureCache* cache = nullptr;
    TPyramidCache* pyramids = nullptr;
    FeatureKey firstKey;
    FeatureKey secondKey;
    StepObserver observer = PollCancelKey;
    void* observerContext = nullptr;
};

struct PairPlacement {
    bool placed = false;
    PlacementStage stage = PlacementStage::kNone;
    PlacementFailure failure = PlacementFailure::kNoProposal;
    // The proposing stage's confidence, percent; 0 when nothing was placed.
    double confidence = 0;
    // The accepted map, second's local frame into first's, in the model
    // asked for; similarity is the same map as a similarity (for a
    // homography: the one closest to it at the second picture's corners).
    // A translation or similarity turns and zooms as the direct alignment
    // found over the whole overlap, and its shift makes it agree at the
    // overlap's centre with the check's homography: where the seam between
    // the two runs, a view from a little aside matches best.
    Homography mapping;
    Similarity similarity;
    PlacementCheck check;

    // What each stage gave, tried or not, accepted or not.
    bool shiftTried = false;
    double shiftConfidence = 0;
    // The shift stage's translation before alignment.
    DoublePoint shift;
    PlacementCheck shiftCheck;
    bool featuresTried = false;
    FeatureRegistration features;
    PlacementCheck featureCheck;
};

// Places second against first (local frames; four-byte pictures are read
// through their luminance, their transparent pixels left out). Throws
// THostError(kOutOfMemory) when memory runs out and whatever the observer throws.
PairPlacement PlacePair(const TRaster& first, const TRaster& second, const PairOptions& options = {});
// Places second against first starting from start (second's local frame
// into first's): the shift stage alone, on first's part that second covers
// there against second seen through start. The result's shift is measured
// in first's frame; the rest of start is kept under kTranslation.
PairPlacement RefinePair(const TRaster& first, const TRaster& second, const Homography& start,
                         const PairOptions& options);

// The pyramid PlacePair aligns and checks a picture on.
GreyPyramid MakeAlignmentPyramid(const TRaster& picture);

}  // namespace vl
