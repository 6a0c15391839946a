#include "assembly/PairPlacement.h"

#include <algorithm>
#include <cmath>

#include "assembly/OffsetSearch.h"
#include "base/CancelKey.h"
#include "base/TException.h"
#include "raster/TMonoRaster.h"
#include "raster/TRaster.h"

namespace vl {
namespace {

// Pyramid levels for the alignment: a shift or a feature fit a few pixels
// off at full size is at most a pixel off three levels up.
constexpr int32_t kAlignmentLevels = 4;
// Levels smaller than this on a side hold too little to align on.
constexpr int32_t kAlignmentMinimumSide = 24;
// The blur every level is aligned at: enough to reach a pixel or two.
constexpr double kAlignmentSigma = 1.0;
// A translation from the shift match starts the alignment this many levels
// up, so that a turn the shift could not express is reached from there.
constexpr int32_t kShiftStartLevel = 2;

// The shift match runs on the pictures halved until neither is larger than
// this on a side: the direct alignment refines it at full size. It reads
// their grey values unsmoothed, as FindOffset always has: a blur lowers the
// correlation peak against the rest of the surface.
constexpr int32_t kShiftSide = 700;

// How often the pictures are halved for the shift match.
int32_t ShiftLevel(const TRaster& first, const TRaster& second) {
    int32_t side = std::max({first.Width(), first.Height(), second.Width(), second.Height()});
    int32_t level = 0;
    for (; side > kShiftSide; side /= 2) ++level;
    return level;
}

// The translation FindOffset's windows stand for, at full size: the
// windows lie around the two centres, laid on each other, and their shift
// moves the second's content onto the first's.
bool MatchShift(const TRaster& first, const TRaster& second, DoublePoint& translation, double& confidence) {
    // The grey pictures halved by 2 × 2 means, as the level cache makes them.
    const int32_t level = ShiftLevel(first, second);
    const HostPtr<TRaster> a = TMonoRaster(first).LevelAsRaster(level),
                           b = TMonoRaster(second).LevelAsRaster(level);
    const IntRect ra = a->GetBounds(), rb = b->GetBounds();
    const IntPoint d = rb.Center() - ra.Center();
    const IntRect window = FftFriendlyRect(ra.Offset(d).Intersect(rb));
    if (window.IsEmpty()) return false;
    TMonoRaster windowA(*a, window.Offset(-d)), windowB(*b, window);
    windowA.MoveTo({0, 0});
    windowB.MoveTo({0, 0});
    const DoublePoint shift = FindSubPixelOffset(windowA, windowB, confidence);
    translation = (DoublePoint(ra.Center() - rb.Center()) + shift) * std::ldexp(1.0, level);
    return confidence > kShiftConfidenceMin;
}

// The start level for a map that is about a pixel off at detectionScale.
int32_t FeatureStartLevel(double detectionScale) {
    return std::max(0, static_cast<int32_t>(std::ceil(std::log2(1 / detectionScale)))) + 1;
}

// The feature stage's map in the model asked for.
Homography FeatureProposal(const FeatureRegistration& features, PlaneModel model, const TRaster& second) {
    switch (model) {
        case PlaneModel::kHomography:
            return features.homography;
        case PlaneModel::kSimilarity:
            return Homography::FromSimilarity(features.similarity);
        case PlaneModel::kTranslation:
            break;
    }
    // The shift that moves the second picture's centre where the fit puts it.
    const DoublePoint centre{second.Width() / 2.0, second.Height() / 2.0};
    return Homography::FromSimilarity(Similarity::Translation(features.homography.Map(centre) - centre));
}

// The similarity of a map: itself for a similarity, else the one closest to
// it at the corners of the second picture.
Similarity SimilarityOf(const Homography& mapping, const TRaster& second) {
    const DoubleQuad corners = DoubleQuad::FromRect(IntRect{0, 0, second.Width(), second.Height()});
    const DoubleQuad mapped = mapping.Map(corners);
    return FitSimilarity(corners.p.data(), mapped.p.data(), 4);
}

class Placement {
public:
    Placement(const TRaster& first, const TRaster& second, const PairOptions& options)
        : first_(first), second_(second), options_(options) {}

    PairPlacement Run() {
        firstLevels_ = MakeGreyPyramid(first_, kAlignmentLevels, kAlignmentMinimumSide, kAlignmentSigma);
        secondLevels_ = MakeGreyPyramid(second_, kAlignmentLevels, kAlignmentMinimumSide, kAlignmentSigma);
        if (options_.useShift) TryShift();
        if (!result_.placed && options_.useFeatures) TryFeatures();
        return result_;
    }

private:
    void Step(PlacementStep step) const {
        if (options_.observer) options_.observer(options_.observerContext, step);
    }

    void TryShift() {
        Step(PlacementStep::kShiftMatch);
        result_.shiftTried = true;
        DoublePoint translation;
        if (!MatchShift(first_, second_, translation, result_.shiftConfidence)) return;
        result_.shift = translation;
        Propose(Homography::FromSimilarity(Similarity::Translation(translation)), kShiftStartLevel,
                result_.shiftCheck);
        if (Accept(result_.shiftCheck, PlacementStage::kShift)) result_.confidence = result_.shiftConfidence;
    }

    void TryFeatures() {
        result_.featuresTried = true;
        Step(PlacementStep::kFeatureDetection);
        HostPtr<TFeatureSet> ownFirst, ownSecond;
        const TFeatureSet& a = Features(options_.firstKey, first_, ownFirst);
        const TFeatureSet& b = Features(options_.secondKey, second_, ownSecond);
        Step(PlacementStep::kFeatureMatching);
        result_.features = RegisterFeatures(a, b);
        if (!result_.features.Found()) {
            if (result_.features.failure == FeatureFailure::kLibraryFailure &&
                result_.failure == PlacementFailure::kNoProposal)
                result_.failure = PlacementFailure::kLibraryFailure;
            return;
        }
        const double detectionScale = std::min(a.DetectionScale(), b.DetectionScale());
        Propose(FeatureProposal(result_.features, options_.model, second_), FeatureStartLevel(detectionScale),
                result_.featureCheck);
        if (Accept(result_.featureCheck, PlacementStage::kFeatures))
            result_.confidence = result_.features.confidence;
    }

    // Features from the cache when there is one; a second picture of the
    // first's owner is not cached, since its entry would replace the first's.
    const TFeatureSet& Features(const FeatureKey& key, const TRaster& raster, HostPtr<TFeatureSet>& own) {
        const bool sameOwner = &raster == &second_ && key.owner == options_.firstKey.owner;
        if (options_.cache && key.owner && !sameOwner) return options_.cache->Features(key, raster);
        own = DetectFeatures(raster);
        return *own;
    }

    // Aligns the proposal and checks it; the aligned map is kept as the
    // candidate. A proposal that does not align (too little overlap, steps
    // that run away) is refused unchecked.
    void Propose(const Homography& mapping, int32_t startLevel, PlacementCheck& check) {
        Step(PlacementStep::kAlignment);
        candidate_ = mapping;
        if (!AlignDirectly(firstLevels_, secondLevels_, options_.model, startLevel, candidate_)) {
            check = PlacementCheck{};
            return;
        }
        Step(PlacementStep::kCheck);
        check = CheckPlacement(firstLevels_, secondLevels_, candidate_);
    }

    bool Accept(const PlacementCheck& check, PlacementStage stage) {
        if (!check.accepted) {
            result_.failure = PlacementFailure::kRefusedByCheck;
            return false;
        }
        result_.placed = true;
        result_.stage = stage;
        result_.failure = PlacementFailure::kNone;
        result_.similarity = SimilarityOf(candidate_, second_);
        if (options_.model == PlaneModel::kHomography) {
            result_.mapping = candidate_;
        } else {
            // A similarity fitted over the whole overlap of a view from a
            // little aside is a pixel or two off in the overlap's middle,
            // where the seam runs: its shift is set to agree there with the
            // homography the check refined.
            const DoublePoint inSecond = check.refined.Inverse().Map(check.overlapCentre);
            const DoublePoint correction = check.overlapCentre - result_.similarity.Map(inSecond);
            result_.similarity.tx += correction.x;
            result_.similarity.ty += correction.y;
            result_.mapping = Homography::FromSimilarity(result_.similarity);
        }
        result_.check = check;
        return true;
    }

    const TRaster& first_;
    const TRaster& second_;
    const PairOptions& options_;
    GreyPyramid firstLevels_, secondLevels_;
    Homography candidate_;
    PairPlacement result_;
};

}  // namespace

void PollCancelKey(void*, PlacementStep) {
    if (CheckCancel()) throw TCancelException();
}

PairPlacement PlacePair(const TRaster& first, const TRaster& second, const PairOptions& options) {
    return Placement(first, second, options).Run();
}

}  // namespace vl
