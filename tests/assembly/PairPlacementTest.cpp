// Placement of one picture against another by the shift and feature stages
// and the check: pairs with a known mapping cut from the shared photos and
// the drawn scene, pairs that must be refused (repeated texture cut far
// apart, different photos), and the neighbouring photos of the shared sets
// against a brute-force search around the overlap's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "AssemblyFixtures.h"
#include "PlacementFixtures.h"
#include "assembly/CanvasMatching.h"
#include "assembly/PairPlacement.h"
#include "assembly/PieceMaps.h"
#include "model/TPiece.h"
#include "support/PhotoSets.h"
#include "support/ReferenceSearch.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::CornerError;
using test::GroundTruthPair;
using test::PairCut;

// Pairs are cut at most this wide from the photos and a larger drawing of
// the scene.
constexpr int32_t kPairWidth = 640;
constexpr int kLargeSceneWidth = 1600;
constexpr int kLargeSceneHeight = 1200;
// The corner error allowed at full size, in pixels.
constexpr double kCornerTolerance = 0.5;
constexpr double kDegree = std::numbers::pi / 180;

struct Source {
    const char* name;
    const char* set;  // null: the drawn scene
    const char* photo;
};
constexpr Source kSources[] = {
    {"scene", nullptr, nullptr}, {"uttower", "uttower", "uttower_left.jpg"},
    {"ledge", "ledge", "2.JPG"}, {"pier", "pier", "2.JPG"},
    {"hill", "hill", "2.JPG"},
};

// The picture pairs are cut from; null when the photo is absent.
const QImage* SourcePicture(const Source& source) {
    static std::map<std::string, QImage> pictures;
    auto [entry, added] = pictures.try_emplace(source.name);
    if (added) {
        if (!source.set)
            entry->second = test::SampleScenePicture(kLargeSceneWidth, kLargeSceneHeight);
        else
            entry->second = test::ReadPhotoImage(fs::path(VISTALOOM_PHOTOS_DIR) / source.set / source.photo);
    }
    return entry->second.isNull() ? nullptr : &entry->second;
}

struct GroundTruthCase {
    const char* name;
    PairCut cut;
    // Similarities are placed in Normal mode, homographies in Perspective.
    PlaneModel model;
};
const GroundTruthCase kGroundTruth[] = {
    {"shift", {0, 1, 0.5, 0}, PlaneModel::kSimilarity},
    {"turn +30", {30, 1, 0.5, 20}, PlaneModel::kSimilarity},
    {"turn -30", {-30, 1, 0.6, 200}, PlaneModel::kSimilarity},
    {"zoom 0.7", {10, 0.7, 0.5, 90}, PlaneModel::kSimilarity},
    {"zoom 1.4", {-15, 1.4, 0.5, 300}, PlaneModel::kSimilarity},
    {"overlap 25 %", {5, 1.2, 0.25, 0}, PlaneModel::kSimilarity},
    {"overlap 70 %", {-5, 0.8, 0.7, 135}, PlaneModel::kSimilarity},
    {"overlap 35 %", {20, 1.1, 0.35, 250}, PlaneModel::kSimilarity},
    {"view from aside", {0, 1, 0.5, 0, 8, 0}, PlaneModel::kHomography},
    {"view from aside and above", {3, 1, 0.5, 180, -10, 3}, PlaneModel::kHomography},
    {"view from aside, turned", {-8, 0.9, 0.4, 60, 5, -6}, PlaneModel::kHomography},
};

class GroundTruth : public testing::TestWithParam<Source> {};

TEST_P(GroundTruth, EveryPairIsPlacedWithinHalfAPixelAtItsCorners) {
    const QImage* picture = SourcePicture(GetParam());
    if (!picture) GTEST_SKIP() << "no photo " << GetParam().photo << " in " << VISTALOOM_PHOTOS_DIR;
    // Through the product's path: a piece placed on the canvas by matching
    // (its corners where the match puts them) in Normal mode, the canvas's
    // matcher's homography in Perspective mode.
    for (const GroundTruthCase& c : kGroundTruth) {
        GroundTruthPair pair;
        ASSERT_TRUE(CutPair(*picture, c.cut, kPairWidth, pair)) << c.name;
        const int32_t width = pair.second->Width(), height = pair.second->Height();
        test::MatchingCanvas canvas;
        TPiece* reference = canvas.Adopt(HostPtr<TPiece>(new TPiece(std::move(pair.first), "first")));
        HostPtr<TPiece> piece(new TPiece(std::move(pair.second), "second"));
        Homography placed;
        if (c.model == PlaneModel::kSimilarity) {
            const MatchOutcome outcome = MatchToOthers(canvas, *piece, canvas.matcher);
            ASSERT_TRUE(outcome) << c.name << ": " << int(outcome.failure);
            placed = LaidOutMapping(*reference, *piece);
        } else {
            const MatchProposal proposal = canvas.matcher.Propose(*reference, *piece, c.model);
            ASSERT_TRUE(canvas.matcher.AcceptsNeighbour(proposal)) << c.name << ": " << int(proposal.failure);
            placed = proposal.mapping;
        }
        EXPECT_LE(CornerDistance(placed, pair.truth, width, height), kCornerTolerance)
            << c.name << " (" << width << " x " << height << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GroundTruth, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

TEST(PairPlacement, SaysWhichStagePlacedThePair) {
    // A shift: the first stage places it, the features are never found.
    const GroundTruthPair shifted = test::ScenePair({0, 1, 0.5, 30});
    const PairPlacement byShift = PlacePair(*shifted.first, *shifted.second);
    ASSERT_TRUE(byShift.placed);
    EXPECT_EQ(byShift.stage, PlacementStage::kShift);
    EXPECT_EQ(byShift.failure, PlacementFailure::kNone);
    EXPECT_GT(byShift.confidence, kShiftConfidenceMin);
    EXPECT_EQ(byShift.confidence, byShift.shiftConfidence);
    EXPECT_FALSE(byShift.featuresTried);
    EXPECT_TRUE(byShift.check.accepted);

    // Turned and zoomed: the shift is weak, the features place it, and the
    // similarity holds the turn and the zoom.
    const GroundTruthPair turned = test::ScenePair({20, 1.25, 0.5, 100});
    const PairPlacement byFeatures = PlacePair(*turned.first, *turned.second);
    ASSERT_TRUE(byFeatures.placed);
    EXPECT_EQ(byFeatures.stage, PlacementStage::kFeatures);
    EXPECT_TRUE(byFeatures.shiftTried);
    EXPECT_EQ(byFeatures.confidence, byFeatures.features.confidence);
    EXPECT_GT(byFeatures.features.homographyInliers, kMinimumInliers);
    EXPECT_NEAR(byFeatures.similarity.Angle(), 20 * kDegree, 0.05 * kDegree);
    EXPECT_NEAR(byFeatures.similarity.Scale(), 1 / 1.25, 1e-3);

    // Snapping's model moves the picture only.
    PairOptions snap;
    snap.model = PlaneModel::kTranslation;
    const PairPlacement moved = PlacePair(*shifted.first, *shifted.second, snap);
    ASSERT_TRUE(moved.placed);
    EXPECT_EQ(moved.similarity.b, 0);
    EXPECT_NEAR(moved.similarity.a, 1, 1e-12);
    EXPECT_LE(CornerError(moved.mapping, shifted), kCornerTolerance);

    // Nothing to propose with.
    PairOptions neither;
    neither.useShift = neither.useFeatures = false;
    const PairPlacement none = PlacePair(*turned.first, *turned.second, neither);
    EXPECT_FALSE(none.placed);
    EXPECT_EQ(none.failure, PlacementFailure::kNoProposal);
    EXPECT_EQ(none.confidence, 0);
}

// A window of a photo as the plug-in holds a layer.
HostPtr<TColorRaster> Window(const QImage& picture, const IntRect& r) {
    HostPtr<TColorRaster> raster(new TColorRaster(IntRect{0, 0, r.Width(), r.Height()}));
    for (int32_t y = 0; y < r.Height(); ++y)
        std::copy_n(picture.constScanLine(r.top + y) + 4 * r.left, 4 * r.Width(), raster->PixelAddress(0, y));
    return raster;
}

TEST(PairPlacement, RepeatedTextureCutFarApartIsNotStacked) {
    // Windows of one photo that share nothing but the kind of thing they
    // show: facades with rows of windows (the features find two dozen
    // consistent matches between the lower halves of pier's first photo),
    // skies, water, trees.
    static const struct {
        const char* set;
        const char* photo;
        IntRect first, second;
    } kCases[] = {
        {"pier", "1.JPG", {0, 190, 240, 370}, {260, 190, 500, 370}},
        {"pier", "1.JPG", {0, 0, 240, 180}, {260, 190, 500, 370}},
        {"ledge", "2.JPG", {0, 0, 256, 192}, {384, 0, 640, 192}},
        {"ledge", "3.JPG", {384, 144, 640, 336}, {0, 288, 256, 480}},
        {"uttower", "uttower_left.jpg", {0, 150, 400, 450}, {560, 150, 960, 450}},
        {"uttower", "uttower_right.jpg", {0, 300, 480, 680}, {520, 300, 1000, 680}},
        {"hill", "3.JPG", {0, 150, 190, 290}, {200, 150, 390, 290}},
    };
    int tried = 0;
    for (const auto& c : kCases) {
        const QImage picture = test::ReadPhotoImage(fs::path(VISTALOOM_PHOTOS_DIR) / c.set / c.photo);
        if (picture.isNull()) continue;
        ++tried;
        const HostPtr<TColorRaster> a = Window(picture, c.first), b = Window(picture, c.second);
        for (const PlaneModel model : {PlaneModel::kSimilarity, PlaneModel::kHomography}) {
            PairOptions options;
            options.model = model;
            const PairPlacement placement = PlacePair(*a, *b, options);
            EXPECT_FALSE(placement.placed)
                << c.set << "/" << c.photo << " " << c.first.left << "," << c.first.top << " model "
                << int(model) << ": correlation " << placement.check.correlation;
        }
    }
    // The drawn scene's meadow, far from itself.
    const QImage& scene = test::ScenePicture();
    const HostPtr<TColorRaster> left = Window(scene, {0, 600, 400, 900}),
                                right = Window(scene, {700, 600, 1100, 900});
    EXPECT_FALSE(PlacePair(*left, *right).placed);
    if (tried == 0) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << " beyond the drawn scene";
}

TEST(PairPlacement, DifferentPhotosAreNotStacked) {
    std::vector<std::string> names;
    std::vector<HostPtr<TColorRaster>> photos;
    for (const char* set : {"hill", "ledge", "pier", "uttower"}) {
        const std::vector<fs::path> paths = test::PhotoSet(set);
        if (paths.empty()) continue;
        names.emplace_back(set);
        photos.push_back(test::ReadPhoto(paths.front()));
    }
    if (photos.size() < 2) GTEST_SKIP() << "fewer than two photo sets in " << VISTALOOM_PHOTOS_DIR;
    for (std::size_t i = 0; i < photos.size(); ++i)
        for (std::size_t j = 0; j < photos.size(); ++j) {
            if (i == j) continue;
            EXPECT_FALSE(PlacePair(*photos[i], *photos[j]).placed) << names[i] << " against " << names[j];
        }
}

struct SetCase {
    const char* name;
    // Perspective placements agree with the local reference this closely
    // (measured: hill 0.40, 0.04; ledge 1.40, 1.13; pier 0.17, 0.07;
    // uttower 0.81). ledge and uttower were taken from places a step apart:
    // the slopes close below the camera and the tower against the trees
    // before it shift by parallax, which no homography follows.
    double tolerance;
};
constexpr SetCase kSets[] = {{"hill", 1.0}, {"ledge", 2.0}, {"pier", 1.0}, {"uttower", 2.0}};

class SharedSets : public testing::TestWithParam<SetCase> {};

TEST_P(SharedSets, NeighboursArePlacedInBothModes) {
    const std::vector<fs::path> photos = test::PhotoSet(GetParam().name);
    if (photos.empty()) GTEST_SKIP() << "no photos in " << VISTALOOM_PHOTOS_DIR << "/" << GetParam().name;
    for (std::size_t i = 0; i + 1 < photos.size(); ++i) {
        const HostPtr<TColorRaster> a = test::ReadPhoto(photos[i]), b = test::ReadPhoto(photos[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(PlacePair(*a, *b).placed) << photos[i + 1] << " in Normal mode";
        PairOptions perspective;
        perspective.model = PlaneModel::kHomography;
        const PairPlacement placement = PlacePair(*a, *b, perspective);
        ASSERT_TRUE(placement.placed) << photos[i + 1] << " in Perspective mode";
        EXPECT_LE(test::LocalReferenceDistance(placement.mapping, *a, *b), GetParam().tolerance)
            << photos[i + 1];
    }
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, SharedSets, testing::ValuesIn(kSets),
                         [](const testing::TestParamInfo<SetCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vl
