// The feature stage and what a placement does when something gives way: the
// features of a turned pair, of flat and partly transparent pictures, their
// cache, the feature library failing, the host refusing memory, and a
// cancel at each step.
#include <gtest/gtest.h>

#include <vector>

#include "PlacementFixtures.h"
#include "assembly/FeatureRegistration.h"
#include "assembly/PairPlacement.h"
#include "assembly/TFeatureCache.h"
#include "assembly/TPyramidCache.h"
#include "base/TException.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

using test::CornerError;
using test::GroundTruthPair;
using test::ScenePair;

// A pair the shift match cannot place, so that every stage runs.
const test::PairCut kTurnedCut{25, 1.2, 0.5, 30};

TEST(FeatureStage, RegistersATurnedAndZoomedPair) {
    // As wide as the detection's copies: found at full size.
    const GroundTruthPair pair = ScenePair(kTurnedCut, kDetectionSide);
    const HostPtr<TFeatureSet> a = DetectFeatures(*pair.first), b = DetectFeatures(*pair.second);
    ASSERT_TRUE(a->Complete() && b->Complete());
    EXPECT_GT(a->Count(), 100);
    EXPECT_LE(a->Count(), kMaximumFeatures);
    EXPECT_EQ(a->DetectionScale(), 1.0);

    const FeatureRegistration registration = RegisterFeatures(*a, *b);
    ASSERT_TRUE(registration.Found()) << int(registration.failure);
    EXPECT_GE(registration.homographyInliers, registration.similarityInliers);
    EXPECT_GT(registration.similarityInliers, kMinimumInliers);
    EXPECT_DOUBLE_EQ(registration.confidence, 100 * (1 - kChanceInliers / registration.homographyInliers));
    // Before any alignment: within a couple of pixels.
    EXPECT_LT(CornerError(Homography::FromSimilarity(registration.similarity), pair), 2.0);
    EXPECT_LT(CornerError(registration.homography, pair), 2.0);
}

// Every colour value of picture brought towards mid-grey, keeping this share
// of its distance: faint detail, like soft clouds in a sky.
void FadeContrast(TColorRaster& picture, int32_t keptShare) {
    constexpr int32_t kMidGrey = 128;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* pixel = picture.PixelAddress(0, y);
        for (int32_t x = 0; x < picture.Width(); ++x, pixel += 4)
            for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(kMidGrey + (pixel[c] - kMidGrey) / keptShare);
    }
}

TEST(FeatureStage, PlacesAPairOfFaintDetail) {
    // At a tenth of its contrast the scene holds no keypoint at the
    // detector's usual threshold.
    constexpr int32_t kContrastDivisor = 10;
    const GroundTruthPair pair = ScenePair(kTurnedCut, kDetectionSide);
    FadeContrast(*pair.first, kContrastDivisor);
    FadeContrast(*pair.second, kContrastDivisor);
    EXPECT_GT(DetectFeatures(*pair.first)->Count(), 100);
    const PairPlacement placement = PlacePair(*pair.first, *pair.second);
    ASSERT_TRUE(placement.placed) << int(placement.features.failure);
    EXPECT_EQ(placement.stage, PlacementStage::kFeatures);
    EXPECT_LT(CornerError(placement.mapping, pair), 1.0);
}

TEST(FeatureStage, LargePicturesAreReducedForDetection) {
    const GroundTruthPair pair = ScenePair({0, 1, 0.5, 0}, 1000);
    ASSERT_GT(pair.first->Width(), kDetectionSide);
    const HostPtr<TFeatureSet> features = DetectFeatures(*pair.first);
    EXPECT_DOUBLE_EQ(features->DetectionScale(), static_cast<double>(kDetectionSide) / pair.first->Width());
    for (int32_t i = 0; i < features->Count(); ++i) {
        ASSERT_GE(features->Position(i).x, 0);
        ASSERT_LE(features->Position(i).x, pair.first->Width());
    }
}

TEST(FeatureStage, FlatAndTransparentPixelsHoldNoFeatures) {
    const HostPtr<TColorRaster> flat = test::FlatPicture(300, 200, 0xFF606060u);
    const HostPtr<TFeatureSet> none = DetectFeatures(*flat);
    EXPECT_TRUE(none->Complete());
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(RegisterFeatures(*none, *none).failure, FeatureFailure::kTooFewFeatures);

    // The left half transparent: features only on the right, clear of the
    // edge the transparency makes.
    GroundTruthPair pair = ScenePair({0, 1, 0.5, 0});
    TColorRaster& picture = *pair.first;
    const int32_t half = picture.Width() / 2;
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < half; ++x) picture.PixelAddress(x, y)[3] = 0;
    const HostPtr<TFeatureSet> right = DetectFeatures(picture);
    EXPECT_GT(right->Count(), 20);
    for (int32_t i = 0; i < right->Count(); ++i) EXPECT_GT(right->Position(i).x, half + 2) << i;

    EXPECT_EQ(RegisterFeatures(TFeatureSet(10, 10, 1), TFeatureSet(10, 10, 1)).failure,
              FeatureFailure::kTooFewFeatures);
}

TEST(FeatureCache, KeepsFeaturesWhileThePictureIsUnchanged) {
    const GroundTruthPair pair = ScenePair(kTurnedCut);
    const int pieceA = 0, pieceB = 0;
    TFeatureCache cache(2);
    const TFeatureSet& first = cache.Features({&pieceA, 1}, *pair.first);
    EXPECT_EQ(&cache.Features({&pieceA, 1}, *pair.first), &first);
    EXPECT_EQ(cache.Detections(), 1);

    // A new revision replaces the owner's entry.
    cache.Features({&pieceA, 2}, *pair.first);
    EXPECT_EQ(cache.Detections(), 2);
    EXPECT_EQ(cache.Count(), 1);
    // So does another size under the same key.
    const GroundTruthPair smaller = ScenePair(kTurnedCut, 200);
    EXPECT_EQ(cache.Features({&pieceA, 2}, *smaller.first).Width(), smaller.first->Width());
    EXPECT_EQ(cache.Detections(), 3);

    // The least recently used owner makes room; the one used last stays.
    const int pieceC = 0;
    cache.Features({&pieceB, 1}, *pair.second);
    const TFeatureSet& kept = cache.Features({&pieceA, 2}, *smaller.first);
    cache.Features({&pieceC, 1}, *pair.second);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(&cache.Features({&pieceA, 2}, *smaller.first), &kept);
    EXPECT_EQ(cache.Detections(), 5);

    cache.Forget(&pieceA);
    EXPECT_EQ(cache.Count(), 1);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
}

TEST(PyramidCache, KeepsPyramidsWhereTheirReferencesWereHandedOut) {
    const GroundTruthPair pair = ScenePair(kTurnedCut);
    const int pieceA = 0, pieceB = 0, pieceC = 0;
    TPyramidCache cache(2);
    const GreyPyramid& first = cache.Levels({&pieceA, 1}, *pair.first);
    const GreyPyramid& second = cache.Levels({&pieceB, 1}, *pair.second);
    EXPECT_EQ(&cache.Levels({&pieceA, 1}, *pair.first), &first);
    EXPECT_EQ(cache.Made(), 2);

    // B used last: C takes A's place, and B's pyramid stays where it was
    // handed out (a pair placement holds both of its pictures' at once).
    EXPECT_EQ(&cache.Levels({&pieceB, 1}, *pair.second), &second);
    cache.Levels({&pieceC, 1}, *pair.first);
    EXPECT_EQ(&cache.Levels({&pieceB, 1}, *pair.second), &second);
    EXPECT_EQ(second.front()->Width(), pair.second->Width());
    EXPECT_EQ(cache.Made(), 3);

    // A new revision or another size makes the owner's pyramid again.
    cache.Levels({&pieceB, 2}, *pair.second);
    const GroundTruthPair smaller = ScenePair(kTurnedCut, 200);
    EXPECT_EQ(cache.Levels({&pieceB, 2}, *smaller.second).front()->Width(), smaller.second->Width());
    EXPECT_EQ(cache.Made(), 5);
}

TEST(FeatureCache, PlacementsFindFeaturesThereAndDetectNoneAgain) {
    const GroundTruthPair pair = ScenePair(kTurnedCut);
    const int pieceA = 0, pieceB = 0;
    TFeatureCache cache;
    PairOptions options;
    options.cache = &cache;
    options.firstKey = {&pieceA, 1};
    options.secondKey = {&pieceB, 1};
    const PairPlacement once = PlacePair(*pair.first, *pair.second, options);
    const PairPlacement again = PlacePair(*pair.first, *pair.second, options);
    ASSERT_TRUE(once.placed && again.placed);
    EXPECT_EQ(once.stage, PlacementStage::kFeatures);
    EXPECT_EQ(cache.Detections(), 2);
    EXPECT_EQ(once.mapping.m, again.mapping.m);

    // Two pictures of one owner: the second is found outside the cache, so
    // that it does not replace the first's entry.
    options.secondKey = {&pieceA, 2};
    EXPECT_TRUE(PlacePair(*pair.first, *pair.second, options).placed);
    EXPECT_EQ(cache.Detections(), 2);
    EXPECT_EQ(cache.Count(), 2);
}

TEST(FeatureLibraryFaults, EndAsAFailedMatchOrAsOutOfMemory) {
    // Calls into the library: the first picture's detection, the second's,
    // then the matching and fit.
    const GroundTruthPair pair = ScenePair(kTurnedCut);
    for (int32_t call = 0; call < 3; ++call) {
        InjectFeatureLibraryFault(FeatureLibraryFault::kLibraryError, call);
        const PairPlacement failed = PlacePair(*pair.first, *pair.second);
        EXPECT_FALSE(failed.placed) << call;
        EXPECT_EQ(failed.failure, PlacementFailure::kLibraryFailure) << call;
        EXPECT_EQ(failed.features.failure, FeatureFailure::kLibraryFailure) << call;

        InjectFeatureLibraryFault(FeatureLibraryFault::kOutOfMemory, call);
        long code = 0;
        try {
            PlacePair(*pair.first, *pair.second);
        } catch (const THostError& thrown) {
            code = thrown.Code();
        }
        EXPECT_EQ(code, kOutOfMemory) << call;
    }
    InjectFeatureLibraryFault(FeatureLibraryFault::kNone);
    EXPECT_TRUE(PlacePair(*pair.first, *pair.second).placed);

    // An incomplete detection is not kept.
    TFeatureCache cache;
    const int piece = 0;
    InjectFeatureLibraryFault(FeatureLibraryFault::kLibraryError);
    EXPECT_FALSE(cache.Features({&piece, 1}, *pair.first).Complete());
    EXPECT_TRUE(cache.Features({&piece, 1}, *pair.first).Complete());
    EXPECT_EQ(cache.Detections(), 2);
}

TEST(PairPlacement, EveryRefusedHostAllocationEndsAsOutOfMemory) {
    // Small pictures keep the sweep short; every stage still runs.
    const GroundTruthPair pair = ScenePair(kTurnedCut, 200);
    ASSERT_TRUE(PlacePair(*pair.first, *pair.second).placed);
    int64_t refusals = 0;
    for (uint64_t nth = 1;; ++nth) {
        const long code = test::CodeWithRefusal(nth, [&] { PlacePair(*pair.first, *pair.second); });
        if (code == 0) break;
        ASSERT_EQ(code, kOutOfMemory) << nth;
        ++refusals;
    }
    EXPECT_GT(refusals, 50);
}

// Throws a cancel at the step of the given number, counting from 0.
struct CancelAt {
    int32_t stop;
    std::vector<PlacementStep> seen;

    static void Observe(void* context, PlacementStep step) {
        auto& self = *static_cast<CancelAt*>(context);
        self.seen.push_back(step);
        if (static_cast<int32_t>(self.seen.size()) - 1 == self.stop) throw TCancelException();
    }
};

TEST(PairPlacement, ACancelAtEachStepEndsThePlacement) {
    const GroundTruthPair pair = ScenePair(kTurnedCut);
    CancelAt all{-1, {}};
    PairOptions options;
    options.observer = CancelAt::Observe;
    options.observerContext = &all;
    ASSERT_TRUE(PlacePair(*pair.first, *pair.second, options).placed);
    EXPECT_EQ(all.seen,
              (std::vector<PlacementStep>{PlacementStep::kShiftMatch, PlacementStep::kFeatureDetection,
                                          PlacementStep::kFeatureMatching, PlacementStep::kAlignment,
                                          PlacementStep::kCheck}));
    for (int32_t stop = 0; stop < static_cast<int32_t>(all.seen.size()); ++stop) {
        CancelAt at{stop, {}};
        options.observerContext = &at;
        EXPECT_THROW(PlacePair(*pair.first, *pair.second, options), TCancelException) << stop;
        EXPECT_EQ(static_cast<int32_t>(at.seen.size()), stop + 1);
    }
}

}  // namespace
}  // namespace vl
