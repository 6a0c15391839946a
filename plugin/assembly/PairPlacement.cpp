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

// The grey picture halved level times by 2 × 2 means, as the level cache
// makes them.
HostPtr<TRaster> ShiftPicture(const TRaster& picture, int32_t level) {
    return TMonoRaster(picture).LevelAsRaster(level);
}

// The translation FindOffset's windows stand for, at full size: the
// windows lie around the two centres, laid on each other, and their shift
// moves the second's content onto the first's.
void MatchShift(const TRaster& first, const TRaster& second, DoublePoint& translation, double& confidence) {
    const int32_t level = ShiftLevel(first, second);
    const HostPtr<TRaster> a = ShiftPicture(first, level), b = ShiftPicture(second, level);
    const IntRect ra = a->GetBounds(), rb = b->GetBounds();
    const IntPoint d = rb.Center() - ra.Center();
    const IntRect window = FftFriendlyRect(ra.Offset(d).Intersect(rb));
    if (window.IsEmpty()) return;
    TMonoRaster windowA(*a, window.Offset(-d)), windowB(*b, window);
    windowA.MoveTo({0, 0});
    windowB.MoveTo({0, 0});
    const DoublePoint shift = FindSubPixelOffset(windowA, windowB, confidence);
    translation = (DoublePoint(ra.Center() - rb.Center()) + shift) * std::ldexp(1.0, level);
}

// A window mostly outside the pictures holds too little content to measure
// a shift on.
constexpr double kMinimumCoverage = 0.1;

// The shift left where start lays second on first: first's part that second
// covers there, against second resampled through start into it, both at the
// shift match's level. False when that part holds too little of either.
bool MatchRemainingShift(const TRaster& first, const TRaster& second, const Homography& start,
                         DoublePoint& translation, double& confidence) {
    const int32_t level = ShiftLevel(first, second);
    const double scale = std::ldexp(1.0, level);
    const HostPtr<TRaster> a = ShiftPicture(first, level);
    const TGreyPlane b(*ShiftPicture(second, level));
    const Homography toSecond =
        Homography::Scaling(1 / scale).After(start.Inverse().After(Homography::Scaling(scale)));
    const DoubleQuad covered =
        toSecond.Inverse().Map(DoubleQuad::FromRect(IntRect{0, 0, b.Width(), b.Height()}));
    const IntRect window = FftFriendlyRect(PixelsReached(covered, a->GetBounds()).Inset(1, 1));
    if (window.IsEmpty()) return false;

    TMonoRaster windowA(*a, window), windowB(window);
    for (int32_t y = 0; y < window.Height(); ++y) {
        uint8_t* row = windowB.PixelAddress(0, y);
        for (int32_t x = 0; x < window.Width(); ++x) {
            float value = 0;
            const DoublePoint centre{window.left + x + 0.5, window.top + y + 0.5};
            row[x] = b.Sample(toSecond.Map(centre), value) ? static_cast<uint8_t>(std::lround(value)) : 0;
        }
    }
    if (windowA.CoverageFraction() < kMinimumCoverage || windowB.CoverageFraction() < kMinimumCoverage)
        return false;
    windowA.MoveTo({0, 0});
    windowB.MoveTo({0, 0});
    translation = FindSubPixelOffset(windowA, windowB, confidence) * scale;
    return true;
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

bool Matchable(const TRaster& picture) {
    return std::min(picture.Width(), picture.Height()) >= kMatchableSideMin;
}

class Placement {
public:
    Placement(const TRaster& first, const TRaster& second, const PairOptions& options)
        : first_(first), second_(second), options_(options) {}

    PairPlacement Run() {
        if (!Prepare()) return result_;
        if (options_.useShift) {
            Step(PlacementStep::kShiftMatch);
            MatchShift(first_, second_, result_.shift, result_.shiftConfidence);
            TryShift(Homography::Translation(result_.shift));
        }
        if (!result_.placed && options_.useFeatures) TryFeatures();
        return result_;
    }

    PairPlacement RunFrom(const Homography& start) {
        if (!Prepare()) return result_;
        Step(PlacementStep::kShiftMatch);
        DoublePoint shift;
        if (!MatchRemainingShift(first_, second_, start, shift, result_.shiftConfidence)) {
            result_.failure = PlacementFailure::kNoOverlap;
            return result_;
        }
        result_.shift = shift;
        TryShift(Homography::Translation(shift).After(start));
        return result_;
    }

private:
    // False when a picture is too small to match.
    bool Prepare() {
        if (Matchable(first_) && Matchable(second_)) return true;
        result_.failure = PlacementFailure::kTooSmall;
        return false;
    }

    // The pyramids, taken from the options or made when a proposal first
    // needs them: a pair that neither stage proposes to place (most of the
    // placed pieces a new one is tried against) never needs them.
    void PrepareLevels() {
        if (firstLevels_) return;
        secondLevels_ = Levels(options_.secondLevels, options_.secondKey, second_, ownSecondLevels_);
        firstLevels_ = Levels(options_.firstLevels, options_.firstKey, first_, ownFirstLevels_);
    }

    const GreyPyramid* Levels(const GreyPyramid* given, const FeatureKey& key, const TRaster& picture,
                              GreyPyramid& own) const {
        if (given) return given;
        if (options_.pyramids && Cached(key, picture)) return &options_.pyramids->Levels(key, picture);
        own = MakeAlignmentPyramid(picture);
        return &own;
    }

    // Whether what is kept of picture may come from a cache under key: a
    // second picture of the first's owner is not cached, since its entry
    // would replace the first's.
    bool Cached(const FeatureKey& key, const TRaster& picture) const {
        const bool sameOwner = &picture == &second_ && key.owner == options_.firstKey.owner;
        return key.owner && !sameOwner;
    }

    void Step(PlacementStep step) const {
        if (options_.observer) options_.observer(options_.observerContext, step);
    }

    // The shift stage's placement, aligned, checked and accepted when the
    // shift's confidence is high enough.
    void TryShift(const Homography& mapping) {
        result_.shiftTried = true;
        if (!(result_.shiftConfidence > options_.shiftConfidenceMin)) return;
        Propose(mapping, kShiftStartLevel, result_.shiftCheck);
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

    // Features from the cache when there is one.
    const TFeatureSet& Features(const FeatureKey& key, const TRaster& raster, HostPtr<TFeatureSet>& own) {
        if (options_.cache && Cached(key, raster)) return options_.cache->Features(key, raster);
        own = DetectFeatures(raster);
        return *own;
    }

    // Aligns the proposal and checks it; the aligned map is kept as the
    // candidate. A proposal that does not align (too little overlap, steps
    // that run away) is refused unchecked.
    void Propose(const Homography& mapping, int32_t startLevel, PlacementCheck& check) {
        Step(PlacementStep::kAlignment);
        PrepareLevels();
        candidate_ = mapping;
        if (!AlignDirectly(*firstLevels_, *secondLevels_, options_.model, startLevel, candidate_)) {
            check = PlacementCheck{};
            return;
        }
        Step(PlacementStep::kCheck);
        // A homography aligned down to full size needs no refinement there.
        check = CheckPlacement(*firstLevels_, *secondLevels_, candidate_,
                               options_.model != PlaneModel::kHomography);
    }

    bool Accept(const PlacementCheck& check, PlacementStage stage) {
        if (!check.accepted) {
            result_.failure = PlacementFailure::kRefusedByCheck;
            return false;
        }
        result_.placed = true;
        result_.stage = stage;
        result_.failure = PlacementFailure::kNone;
        // A similarity or shift fitted over the whole overlap of a view from
        // a little aside is a pixel or two off in the overlap's middle, where
        // the seam runs: its shift is set to agree there with the homography
        // the check refined.
        const DoublePoint inSecond = check.refined.Inverse().Map(check.overlapCentre);
        switch (options_.model) {
            case PlaneModel::kHomography:
                result_.mapping = candidate_;
                break;
            case PlaneModel::kSimilarity: {
                Similarity centred = SimilarityOf(candidate_, second_);
                const DoublePoint correction = check.overlapCentre - centred.Map(inSecond);
                centred.tx += correction.x;
                centred.ty += correction.y;
                result_.mapping = Homography::FromSimilarity(centred);
                break;
            }
            case PlaneModel::kTranslation:
                // The shift alone moves: a start that turns or warps keeps it.
                result_.mapping =
                    Homography::Translation(check.overlapCentre - candidate_.Map(inSecond)).After(candidate_);
                break;
        }
        result_.similarity = SimilarityOf(result_.mapping, second_);
        result_.check = check;
        return true;
    }

    const TRaster& first_;
    const TRaster& second_;
    const PairOptions& options_;
    GreyPyramid ownFirstLevels_, ownSecondLevels_;
    const GreyPyramid* firstLevels_ = nullptr;
    const GreyPyramid* secondLevels_ = nullptr;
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

PairPlacement RefinePair(const TRaster& first, const TRaster& second, const Homography& start,
                         const PairOptions& options) {
    return Placement(first, second, options).RunFrom(start);
}

GreyPyramid MakeAlignmentPyramid(const TRaster& picture) {
    return MakeGreyPyramid(picture, kAlignmentLevels, kAlignmentMinimumSide, kAlignmentSigma);
}

}  // namespace vl
