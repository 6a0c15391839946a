// The direct alignment of a pair in each model and the check of a proposed
// placement, on pairs cut from the drawn scene with a known mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "PlacementFixtures.h"
#include "assembly/DirectAlignment.h"
#include "assembly/PlacementCheck.h"
#include "assembly/TGreyPlane.h"

namespace vl {
namespace {

using test::CornerError;
using test::GroundTruthPair;
using test::PairCut;
using test::ScenePair;

constexpr int32_t kLevels = 4;
constexpr int32_t kMinimumSide = 24;
constexpr double kSigma = 1.0;
constexpr double kDegree = std::numbers::pi / 180;

struct Pyramids {
    GreyPyramid first, second;
    explicit Pyramids(const GroundTruthPair& pair)
        : first(MakeGreyPyramid(*pair.first, kLevels, kMinimumSide, kSigma)),
          second(MakeGreyPyramid(*pair.second, kLevels, kMinimumSide, kSigma)) {}
};

// The truth with its second picture turned by turn and shifted by shift
// first: a start as far off as a feature fit or a shift match leaves it.
Homography Disturbed(const Homography& truth, double turn, DoublePoint shift, double zoom = 1) {
    Similarity s = Similarity::TurnAndScale(turn, zoom);
    s.tx = shift.x;
    s.ty = shift.y;
    return truth.After(Homography::FromSimilarity(s));
}

TEST(DirectAlignment, ConvergesFromAPixelOrTwoOffInEachModel) {
    static const struct {
        const char* name;
        PairCut cut;
        PlaneModel model;
        double turn;
        DoublePoint shift;
        // The second picture's far corners lie outside the overlap, where
        // a homography's perspective is extrapolated.
        double tolerance;
    } kCases[] = {
        {"shift", {0, 1, 0.5, 30}, PlaneModel::kTranslation, 0, {1.5, -2}, 0.1},
        {"similarity", {12, 1.15, 0.5, 200}, PlaneModel::kSimilarity, 0.3 * kDegree, {-2, 1.5}, 0.1},
        {"homography", {-4, 0.95, 0.5, 100, 7, -4}, PlaneModel::kHomography, -0.3 * kDegree, {1.5, 1.5}, 0.3},
    };
    for (const auto& c : kCases) {
        const GroundTruthPair pair = ScenePair(c.cut);
        ASSERT_TRUE(pair.first) << c.name;
        const Pyramids pyramids(pair);
        Homography mapping = Disturbed(pair.truth, c.turn, c.shift);
        ASSERT_GT(CornerError(mapping, pair), 1.5) << c.name;
        AlignmentReport report;
        ASSERT_TRUE(AlignDirectly(pyramids.first, pyramids.second, c.model, 2, mapping, &report)) << c.name;
        EXPECT_LT(CornerError(mapping, pair), c.tolerance) << c.name << " after " << report.iterations;
        EXPECT_GT(report.samples, 1000) << c.name;
        EXPECT_LT(report.residual, 4.0) << c.name;
    }
}

TEST(DirectAlignment, KeepsToTheFreedomOfItsModel) {
    // A translation keeps the turn it was given.
    const GroundTruthPair turnedPair = ScenePair({3, 1, 0.5, 0});
    const Pyramids turnedPyramids(turnedPair);
    const Homography turned = Disturbed(turnedPair.truth, kDegree, {1, 1});
    Homography shifted = turned;
    ASSERT_TRUE(
        AlignDirectly(turnedPyramids.first, turnedPyramids.second, PlaneModel::kTranslation, 1, shifted));
    for (const int k : {0, 1, 3, 4}) EXPECT_NEAR(shifted.m.a[k], turned.m.a[k], 1e-12) << k;
    EXPECT_GT(std::fabs(shifted.m[2][0] - turned.m[2][0]), 0.1);

    // A similarity loses the perspective of a view from aside.
    const GroundTruthPair pair = ScenePair({0, 1, 0.5, 0, 6, 0});
    const Pyramids pyramids(pair);
    Homography similar = pair.truth;
    ASSERT_TRUE(AlignDirectly(pyramids.first, pyramids.second, PlaneModel::kSimilarity, 1, similar));
    EXPECT_EQ(similar.m[0][2], 0);
    EXPECT_EQ(similar.m[1][2], 0);
    EXPECT_NEAR(similar.m[0][0], similar.m[1][1], 1e-12);
}

TEST(DirectAlignment, RefusesWhatDoesNotOverlap) {
    const GroundTruthPair pair = ScenePair({0, 1, 0.5, 0});
    const Pyramids pyramids(pair);
    const Homography apart = Homography::FromSimilarity(Similarity::Translation({5000, 0}));
    Homography mapping = apart;
    EXPECT_FALSE(AlignDirectly(pyramids.first, pyramids.second, PlaneModel::kSimilarity, 2, mapping));
    EXPECT_EQ(mapping.m, apart.m);
    EXPECT_FALSE(AlignDirectly({}, pyramids.second, PlaneModel::kSimilarity, 0, mapping));
}

TEST(PlacementCheck, AcceptsOnlyWherePixelsAgree) {
    const GroundTruthPair pair = ScenePair({8, 1.1, 0.45, 60});
    const Pyramids pyramids(pair);

    const PlacementCheck right = CheckPlacement(pyramids.first, pyramids.second, pair.truth);
    EXPECT_TRUE(right.accepted);
    EXPECT_GT(right.correlation, 0.95);
    EXPECT_NEAR(right.overlapShare, 0.45, 0.05);

    // Twenty pixels off: the refinement finds the truth, but further from
    // the proposal than a model's misfit moves it.
    const PlacementCheck off =
        CheckPlacement(pyramids.first, pyramids.second, Disturbed(pair.truth, 0, {20, -20}));
    EXPECT_FALSE(off.accepted);
    EXPECT_GT(off.drift, 25);

    // A corner's worth of overlap is too little to judge.
    const GroundTruthPair sliver = ScenePair({0, 1, 0.06, 45});
    const Pyramids sliverPyramids(sliver);
    const PlacementCheck small = CheckPlacement(sliverPyramids.first, sliverPyramids.second, sliver.truth);
    EXPECT_FALSE(small.accepted);
    EXPECT_LT(small.overlapShare, kCheckOverlapShareMin);
}

TEST(PlacementCheck, FlatAndTinyPicturesFail) {
    const HostPtr<TColorRaster> grey = test::FlatPicture(200, 150, 0xFF808080u);
    const GreyPyramid flat = MakeGreyPyramid(*grey, kLevels, kMinimumSide, kSigma);
    const PlacementCheck both = CheckPlacement(flat, flat, Homography{});
    EXPECT_FALSE(both.accepted);
    EXPECT_TRUE(std::isnan(both.correlation));

    // Pictures too small for the detail level's pyramid.
    const HostPtr<TColorRaster> tiny = test::FlatPicture(60, 40, 0xFF808080u);
    const GreyPyramid small = MakeGreyPyramid(*tiny, kLevels, kMinimumSide, kSigma);
    EXPECT_FALSE(CheckPlacement(small, small, Homography{}).accepted);
}

}  // namespace
}  // namespace vl
