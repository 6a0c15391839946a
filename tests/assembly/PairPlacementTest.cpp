// Placement of one picture against another by the shift and feature
// stages, on pairs with a known mapping cut from the shared photos and the
// drawn sample scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "assembly/PairPlacement.h"
#include "support/GroundTruthPairs.h"
#include "support/PhotoSets.h"
#include "support/ReferenceSearch.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::CutPair;
using test::GroundTruthPair;
using test::PairCut;

// The sample scene is drawn at this size.
constexpr int kSceneWidth = 1600;
constexpr int kSceneHeight = 1200;
// Pairs are cut at most this wide.
constexpr int32_t kPairWidth = 640;

struct Source {
    const char* name;
    const char* set;    // null: the sample scene
    const char* photo;
};
constexpr Source kSources[] = {
    {"scene", nullptr, nullptr},
    {"uttower", "uttower", "uttower_left.jpg"},
    {"ledge", "ledge", "2.JPG"},
    {"pier", "pier", "2.JPG"},
    {"hill", "hill", "2.JPG"},
};

// The picture pairs are cut from; null when the photo is absent.
const QImage* SourcePicture(const Source& source) {
    static std::map<std::string, QImage> pictures;
    auto [entry, added] = pictures.try_emplace(source.name);
    if (added) {
        if (!source.set)
            entry->second = test::SampleScenePicture(kSceneWidth, kSceneHeight);
        else if (fs::exists(fs::path(VISTALOOM_PHOTOS_DIR) / source.set / source.photo))
            entry->second = test::ReadPhotoImage(fs::path(VISTALOOM_PHOTOS_DIR) / source.set / source.photo);
    }
    return entry->second.isNull() ? nullptr : &entry->second;
}

struct Case {
    PairCut cut;
    bool perspective;
};
const Case kCases[] = {
    {{0, 1, 0.5, 0}, false},       {{30, 1, 0.5, 20}, false},     {{-30, 1, 0.6, 200}, false},
    {{10, 0.7, 0.5, 90}, false},   {{-15, 1.4, 0.5, 300}, false}, {{5, 1.2, 0.25, 0}, false},
    {{-5, 0.8, 0.7, 135}, false},  {{20, 1.1, 0.35, 250}, false}, {{0, 1, 0.5, 0, 8, 0}, true},
    {{3, 1, 0.5, 180, -10, 3}, true}, {{-8, 0.9, 0.4, 60, 5, -6}, true},
};

TEST(PairPlacement, GroundTruthFigures) {
    for (const Source& source : kSources) {
        const QImage* picture = SourcePicture(source);
        if (!picture) continue;
        for (const Case& c : kCases) {
            GroundTruthPair pair;
            if (!CutPair(*picture, c.cut, kPairWidth, pair)) {
                std::printf("%s: does not fit\n", source.name);
                continue;
            }
            PairOptions options;
            options.model = c.perspective ? PlaneModel::kHomography : PlaneModel::kSimilarity;
            const PairPlacement placement = PlacePair(*pair.first, *pair.second, options);
            const double error = CornerDistance(placement.mapping, pair.truth, pair.second->Width(), pair.second->Height());
            std::printf("%-8s turn %5.1f zoom %.2f ov %.2f yaw %4.1f %dx%d: placed %d stage %d conf %5.1f err %8.3f | shift %5.1f ncc %.3f | feat %d m %d hi %d si %d ncc %.3f share %.2f\n",
                        source.name, c.cut.turnDegrees, c.cut.zoom, c.cut.overlap, c.cut.yawDegrees,
                        pair.first->Width(), pair.first->Height(), placement.placed, int(placement.stage),
                        placement.confidence, error, placement.shiftConfidence, placement.shiftCheck.correlation,
                        int(placement.features.failure), placement.features.matches,
                        placement.features.homographyInliers, placement.features.similarityInliers,
                        placement.featureCheck.correlation, placement.check.overlapShare);
        }
    }
}

// How far the placement puts the overlap's centre from where the reference
// translation puts it, in the second picture's pixels.
double DistanceAtOverlapCentre(const Homography& mapping, DoublePoint reference, const TRaster& first,
                               const TRaster& second) {
    const IntRect overlap = IntRect{0, 0, first.Width(), first.Height()}.Intersect(
        IntRect{0, 0, second.Width(), second.Height()}.Offset(reference.Rounded()));
    const DoublePoint centre{(overlap.left + overlap.right) / 2.0, (overlap.top + overlap.bottom) / 2.0};
    const int32_t side = std::min(overlap.Width(), overlap.Height()) / 2;
    const DoublePoint local = test::MatchPatch(first, second, centre, reference, side, 12);
    return (mapping.Inverse().Map(centre) - local).Length();
}

TEST(PairPlacement, SharedSetFigures) {
    for (const char* set : {"hill", "ledge", "pier", "uttower"}) {
        const std::vector<fs::path> photos = test::PhotoSet(set);
        for (std::size_t i = 0; i + 1 < photos.size(); ++i) {
            HostPtr<TColorRaster> a = test::ReadPhoto(photos[i]), b = test::ReadPhoto(photos[i + 1]);
            const test::ReferenceMatch reference = test::ReferenceSearch(*a, *b);
            PairOptions shiftOnly, featuresOnly;
            shiftOnly.useFeatures = false;
            featuresOnly.useShift = false;
            const PairPlacement shift = PlacePair(*a, *b, shiftOnly);
            const PairPlacement features = PlacePair(*a, *b, featuresOnly);
            const PairPlacement both = PlacePair(*a, *b);
            PairOptions perspective = featuresOnly;
            perspective.model = PlaneModel::kHomography;
            const PairPlacement projective = PlacePair(*a, *b, perspective);
            std::printf("   perspective placed %d ncc %.3f d %.2f\n", projective.placed, projective.check.correlation, DistanceAtOverlapCentre(projective.mapping, reference.subPixelOffset, *a, *b));
            const double dShift = DistanceAtOverlapCentre(shift.placed ? shift.mapping : Homography::FromSimilarity(Similarity::Translation(shift.shift)), reference.subPixelOffset, *a, *b);
            const double dFeatures = DistanceAtOverlapCentre(features.mapping, reference.subPixelOffset, *a, *b);
            const double dRaw = DistanceAtOverlapCentre(Homography::FromSimilarity(features.features.similarity), reference.subPixelOffset, *a, *b);
            const double dHomography = DistanceAtOverlapCentre(features.features.homography, reference.subPixelOffset, *a, *b);
            std::printf("%s %zu-%zu ref %.2f,%.2f ncc %.3f | shift placed %d conf %.1f ncc %.3f share %.2f d %.2f | feat placed %d m %d hi %d si %d ncc %.3f d %.2f raw %.2f H %.2f turn %.2f zoom %.4f | both stage %d\n",
                        set, i + 1, i + 2, reference.subPixelOffset.x, reference.subPixelOffset.y,
                        reference.correlation, shift.placed, shift.shiftConfidence, shift.shiftCheck.correlation,
                        shift.shiftCheck.overlapShare, dShift, features.placed, features.features.matches,
                        features.features.homographyInliers, features.features.similarityInliers,
                        features.featureCheck.correlation, dFeatures, dRaw, dHomography,
                        features.similarity.Angle() * 180 / 3.14159265, features.similarity.Scale(),
                        int(both.stage));
        }
    }
}

HostPtr<TColorRaster> Window(const QImage& picture, IntRect r) {
    HostPtr<TColorRaster> raster(new TColorRaster(IntRect{0, 0, r.Width(), r.Height()}));
    for (int32_t y = 0; y < r.Height(); ++y)
        std::copy_n(picture.constScanLine(r.top + y) + 4 * r.left, 4 * r.Width(), raster->PixelAddress(0, y));
    return raster;
}

TEST(PairPlacement, RefusalFigures) {
    struct Refusal { const char* set; const char* photo; IntRect a, b; };
    const Refusal cases[] = {
        {"uttower", "uttower_left.jpg", {0, 150, 400, 450}, {560, 150, 960, 450}},
        {"uttower", "uttower_right.jpg", {0, 0, 400, 300}, {600, 380, 1000, 680}},
        {"uttower", "uttower_right.jpg", {0, 300, 480, 680}, {520, 300, 1000, 680}},
        {"pier", "1.JPG", {0, 0, 240, 180}, {260, 190, 500, 370}},
        {"pier", "1.JPG", {0, 190, 240, 370}, {260, 190, 500, 370}},
        {"ledge", "2.JPG", {0, 0, 300, 230}, {330, 240, 630, 470}},
        {"ledge", "1.JPG", {0, 240, 300, 470}, {330, 240, 630, 470}},
        {"hill", "1.JPG", {0, 0, 190, 140}, {200, 150, 390, 290}},
        {"hill", "3.JPG", {0, 150, 190, 290}, {200, 150, 390, 290}},
    };
    for (const Refusal& r : cases) {
        const QImage picture = test::ReadPhotoImage(fs::path(VISTALOOM_PHOTOS_DIR) / r.set / r.photo);
        if (picture.isNull()) continue;
        HostPtr<TColorRaster> a = Window(picture, r.a), b = Window(picture, r.b);
        for (PlaneModel model : {PlaneModel::kSimilarity, PlaneModel::kHomography}) {
        PairOptions options; options.model = model;
        PairOptions shiftOnly = options, featuresOnly = options;
        shiftOnly.useFeatures = false;
        featuresOnly.useShift = false;
        const PairPlacement s = PlacePair(*a, *b, shiftOnly);
        const PairPlacement f = PlacePair(*a, *b, featuresOnly);
        std::printf("%s %s model %d: shift conf %.1f ncc %.3f share %.3f px %lld | feat fail %d m %d hi %d ncc %.3f share %.3f\n", r.set, r.photo, int(model),
                    s.shiftConfidence, s.shiftCheck.correlation, s.shiftCheck.overlapShare, (long long)s.shiftCheck.overlapPixels,
                    int(f.features.failure), f.features.matches, f.features.homographyInliers, f.featureCheck.correlation, f.featureCheck.overlapShare);
        }
    }
    {
        double worst = -2; std::string worstName;
        int proposals = 0, total = 0;
        for (const char* set : {"hill", "ledge", "pier", "uttower"})
            for (const fs::path& photo : test::PhotoSet(set)) {
                const QImage picture = test::ReadPhotoImage(photo);
                const int w = picture.width() * 2 / 5, h = picture.height() * 2 / 5;
                std::vector<IntRect> windows;
                for (int gy = 0; gy < 3; ++gy) for (int gx = 0; gx < 3; ++gx) {
                    const int x = (picture.width() - w) * gx / 2, y = (picture.height() - h) * gy / 2;
                    windows.push_back({x, y, x + w, y + h});
                }
                for (const IntRect& ra : windows) for (const IntRect& rb : windows) {
                    if (ra.Intersects(rb)) continue;
                    HostPtr<TColorRaster> a = Window(picture, ra), b = Window(picture, rb);
                    PairOptions featuresOnly; featuresOnly.useShift = false;
                    PairOptions shiftOnly; shiftOnly.useFeatures = false;
                    for (const PairOptions* o : {&featuresOnly, &shiftOnly}) {
                        const PairPlacement p = PlacePair(*a, *b, *o);
                        ++total;
                        const PlacementCheck& c = o == &featuresOnly ? p.featureCheck : p.shiftCheck;
                        if (std::isnan(c.correlation)) continue;
                        ++proposals;
                        std::printf("  false %s %d,%d vs %d,%d %s: ncc %.3f share %.3f\n", photo.string().c_str(), ra.left, ra.top, rb.left, rb.top, o == &featuresOnly ? "feat" : "shift", c.correlation, c.overlapShare);
                        if (c.overlapShare >= 0.1 && c.correlation > worst) { worst = c.correlation; worstName = photo.string(); }
                    }
                }
            }
        std::printf("false proposals %d of %d, worst ncc %.3f (%s)\n", proposals, total, worst, worstName.c_str());
    }
    // Different photos of the sets against each other.
    const char* sets[] = {"hill", "ledge", "pier", "uttower"};
    for (const char* x : sets) for (const char* y : sets) {
        if (x == y) continue;
        HostPtr<TColorRaster> a = test::ReadPhoto(test::PhotoSet(x).front()), b = test::ReadPhoto(test::PhotoSet(y).back());
        PairOptions shiftOnly, featuresOnly;
        shiftOnly.useFeatures = false;
        featuresOnly.useShift = false;
        const PairPlacement s = PlacePair(*a, *b, shiftOnly);
        const PairPlacement f = PlacePair(*a, *b, featuresOnly);
        std::printf("%s vs %s: shift conf %.1f ncc %.3f share %.3f | feat fail %d m %d hi %d ncc %.3f share %.3f\n", x, y,
                    s.shiftConfidence, s.shiftCheck.correlation, s.shiftCheck.overlapShare,
                    int(f.features.failure), f.features.matches, f.features.homographyInliers, f.featureCheck.correlation, f.featureCheck.overlapShare);
    }
}

}  // namespace
}  // namespace vl
